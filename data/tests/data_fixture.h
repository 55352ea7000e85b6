/*
 * Builds, for each test, a private database file with the ZEPRA schema and a settings file that
 * points the library at it. schemaTemplate installs the schema once per test program into a
 * template file. SetUp copies that template into the test's own temporary directory and adds two
 * companies and one export layout, so no test sees another's rows. settings() writes dbPath into
 * the INI file, so it must run after SetUp. It gives the file owner-only permissions, because
 * Settings::fromFile refuses any other mode.
 */
#pragma once
// A real database file with the ZEPRA schema, a settings file pointing at it, and a statement recorder.

#include "data/datamodule_library.h"
#include "data/settings.h"
#include "platform/db/db.h"
#include "platform/db/statement_recorder.h"
#include "platform/oracle/engine.h"
#include "platform/oracle/schema/install.h"
#include "testing/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>


namespace testdata {

// The role password the template schema is installed with. It is 29 ASCII letters and digits and
// begins with a letter, so validRolePassword accepts it, and tests expect it spliced verbatim into
// SET ROLE.
inline const char* kRolePassword = "TESTROLE0123456789ABCDEFGHIJK";

using Recorder = db::StatementRecorder;

class ZepraDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dbPath = dir.filePath(QStringLiteral("zepra.db"));
        // QFile::copy does not overwrite, and dir is new for each test, so the destination never
        // exists yet.
        ASSERT_TRUE(QFile::copy(schemaTemplate(), dbPath));
        // Companies 901 and 902, with SIF S1 and S2, and layout 7001 are the rows the routine
        // tests look up and stamp.
        auto c = oracle::Connection::open(dbPath.toStdString(), oracle::OpenOptions{});
        c->executeScript(
            "INSERT INTO ZEPRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF, EMPRESA_PADRAO) "
            "VALUES (901, 'Frigorífico São João', 'S1', 0);\n"
            "INSERT INTO ZEPRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF, EMPRESA_PADRAO) "
            "VALUES (902, 'Carnes Sul', 'S2', 0);\n"
            "INSERT INTO ZEPRA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO) VALUES (7001, 'Teste');\n");
    }

    // The schema is installed once per test program into a file each test copies.
    static QString schemaTemplate()
    {
        // A function-local static, so the directory and the template inside it last until the
        // program exits and serve every test.
        static QTemporaryDir templateDir;
        // The lambda runs only on the first call. Every later test gets the same path and skips
        // the costly schema install.
        static const QString path = [] {
            const QString p = templateDir.filePath(QStringLiteral("template.db"));
            oracle::OpenOptions o;
            o.create = true;
            auto c = oracle::Connection::open(p.toStdString(), o);
            schema::installSchema(*c, kRolePassword);
            return p;
        }();
        return path;
    }

    zepra::Settings settings(const QString& rolePassword = QString::fromLatin1(kRolePassword))
    {
        const QString path = dir.filePath(QStringLiteral("etiquetas.ini"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[database]\nrole_password=" + rolePassword.toUtf8() + "\nserver_name=" + dbPath.toUtf8() +
                "\nuser_name=ZEPRA\npassword=\n");
        f.close();
        // A file that group or others may read or write is refused, which would leave defaults and
        // fail the loaded() check below.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        zepra::Settings s = zepra::Settings::fromFile(path);
        EXPECT_TRUE(s.loaded());
        return s;
    }

    // Each test gets a new directory, which is removed with its database copy and settings file
    // when the test object is destroyed.
    QTemporaryDir dir;
    QString dbPath;
};

}  // namespace testdata
