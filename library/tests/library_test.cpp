// The real plug-in loaded with dlopen by a test host: the library-wide objects from load to
// unload, DBSync adopting the host's session and its parameters, the error channel, LibExit.

#include "library/zepra_etiquetas.h"
#include "platform/core/export_error.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"
#include "platform/oracle/engine.h"
#include "platform/oracle/schema/install.h"
#include "testing/helpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

const char* const kRolePassword = "ROLETESTPASSWORD0123456789ABC";

// Records the statements the database layer sends (the layer is shared by host and plug-in).
class Recorder : public db::StatementObserver {
public:
    void statementSent(const QString&, const QString& sql, const QList<QPair<QString, rtl::Variant>>&) override {
        statements << sql;
    }
    QStringList statements;
};

int countWidgets(const char* className) {
    int n = 0;
    for (QWidget* w : QApplication::allWidgets()) {
        if (qstrcmp(w->metaObject()->className(), className) == 0) ++n;
    }
    return n;
}

class Plugin {
public:
    Plugin() {
        const QString path = QDir(qEnvironmentVariable("ZEPRA_BUILD_DIR")).filePath(QStringLiteral("lib/libzepra_etiquetas.so"));
        handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) throw std::runtime_error(dlerror());
        dbSync = reinterpret_cast<decltype(dbSync)>(dlsym(handle_, "DBSync"));
        openScreen = reinterpret_cast<decltype(openScreen)>(dlsym(handle_, "Ex_F_EtiquetaCodigoBarraSuprimentos"));
        libExit = reinterpret_cast<decltype(libExit)>(dlsym(handle_, "LibExit"));
    }
    ~Plugin() { unload(); }
    void unload() {
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
    }
    decltype(&DBSync) dbSync = nullptr;
    decltype(&Ex_F_EtiquetaCodigoBarraSuprimentos) openScreen = nullptr;
    decltype(&LibExit) libExit = nullptr;

private:
    void* handle_ = nullptr;
};

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The library's settings: a private file holding the role password.
        const QString settingsPath = dir_.filePath(QStringLiteral("etiquetas.ini"));
        QFile settings(settingsPath);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(QByteArray("[database]\nrole_password=") + kRolePassword + "\n");
        settings.close();
        settings.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        qputenv("ZEPRA_SETTINGS", QFile::encodeName(settingsPath));

        dbPath_ = dir_.filePath(QStringLiteral("zepra.db"));
        oracle::OpenOptions options;
        options.create = true;
        auto connection = oracle::Connection::open(QFile::encodeName(dbPath_).toStdString(), options);
        schema::installSchema(*connection, kRolePassword);

        host_ = std::make_unique<db::Database>(QStringLiteral("TEST_HOST"));
        host_->params() = QStringList{QStringLiteral("SERVER NAME=") + dbPath_};
        host_->open();
        db::setStatementObserver(&recorder_);
    }
    void TearDown() override {
        db::setStatementObserver(nullptr);
        host_.reset();
    }

    void writeRow(const QString& name, const QString& value, int position) {
        db::Query q(QStringLiteral("TEST_HOST"));
        q.sql() << QStringLiteral("insert into zepra.zepra_session (name, c_value, n_value) values (:n, :c, :p)");
        q.paramByName(QStringLiteral("n")).setAsString(name);
        q.paramByName(QStringLiteral("c")).setAsString(value);
        q.paramByName(QStringLiteral("p")).setAsFloat(position);
        q.execSQL();
    }
    int countRows(const QString& like) {
        db::Query q(QStringLiteral("TEST_HOST"));
        q.sql() << QStringLiteral("select count(*) n from zepra.zepra_session where name like :l");
        q.paramByName(QStringLiteral("l")).setAsString(like);
        q.open();
        return q.field(0).asInteger();
    }

    ztest::TempDir dir_;
    QString dbPath_;
    std::unique_ptr<db::Database> host_;
    Recorder recorder_;
};

TEST_F(LibraryTest, LifecycleFromLoadToUnload) {
    ASSERT_EQ(countWidgets("ui::TF_PesquisaGlobal2"), 0);
    ASSERT_EQ(db::Session::defaultSession().findDatabase(QStringLiteral("Data_Base")), nullptr);

    // The host's regional settings do not decide how the library writes dates.
    rtl::FormatSettings::instance().shortDateFormat = QStringLiteral("yyyy-mm-dd");

    auto plugin = std::make_unique<Plugin>();
    ASSERT_TRUE(plugin->dbSync && plugin->openScreen && plugin->libExit);
    EXPECT_EQ(rtl::DateToStr(rtl::EncodeDate(2026, 3, 7)), QStringLiteral("07/03/2026"));

    // Loaded: one instance of each library-wide object, no database work yet.
    for (const char* cls : {"ui::TF_PesquisaGlobal", "ui::TF_PesquisaGlobal2", "ui::TF_PesquisaGlobal5",
                            "ui::TF_PesquisaGlobal5Report", "ui::TF_Erro"}) {
        EXPECT_EQ(countWidgets(cls), 1) << cls;
    }
    db::Database* library = db::Session::defaultSession().findDatabase(QStringLiteral("data_base"));
    ASSERT_NE(library, nullptr);
    EXPECT_FALSE(library->connected());
    EXPECT_EQ(library->paramValue(QStringLiteral("DEFAULT COMPANY")), QStringLiteral("1"));
    EXPECT_TRUE(recorder_.statements.isEmpty());

    // The host's rows, out of order by position, and a row that is not the library's.
    writeRow(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 3);
    writeRow(QStringLiteral("*BDE*SERVER NAME"), dbPath_, 1);
    writeRow(QStringLiteral("*BDE*DEFAULT COMPANY"), QStringLiteral("12"), 4);
    writeRow(QStringLiteral("*BDE*USER NAME"), QString(), 2);
    writeRow(QStringLiteral("HOST*OTHER"), QStringLiteral("x"), 5);
    recorder_.statements.clear();

    plugin->dbSync(nullptr, host_->handle(), nullptr);
    EXPECT_FALSE(rtl::takeExportError().has_value());
    EXPECT_EQ(library->handle(), host_->handle());
    EXPECT_EQ(library->params(), (QStringList{QStringLiteral("SERVER NAME=") + dbPath_, QStringLiteral("USER NAME="),
                                              QStringLiteral("LANGUAGE=3"), QStringLiteral("DEFAULT COMPANY=12")}));
    // Adopting the handle runs none of the connect statements: only the read and the delete.
    ASSERT_EQ(recorder_.statements.size(), 2);
    EXPECT_EQ(recorder_.statements[0], QStringLiteral("select * from zepra.zepra_session where name like '*BDE*%' order by n_value"));
    EXPECT_EQ(recorder_.statements[1], QStringLiteral("delete zepra.zepra_session where name like '*BDE*%'"));
    EXPECT_EQ(countRows(QStringLiteral("*BDE*%")), 0);
    EXPECT_EQ(countRows(QStringLiteral("HOST*%")), 1);

    // The rows were consumed: a second DBSync empties the list.
    plugin->dbSync(nullptr, host_->handle(), nullptr);
    EXPECT_FALSE(rtl::takeExportError().has_value());
    EXPECT_TRUE(library->params().isEmpty());

    // A handle of another session is refused; the failure reaches the host's error channel.
    db::Session other(QStringLiteral("Other"));
    db::Database otherDb(QStringLiteral("OTHER_DB"), other);
    otherDb.params() = QStringList{QStringLiteral("SERVER NAME=") + dbPath_};
    otherDb.open();
    plugin->dbSync(nullptr, otherDb.handle(), nullptr);
    const auto refused = rtl::takeExportError();
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->isEmpty());

    // LibExit frees every library-wide object but the multi-select dialog.
    plugin->libExit();
    EXPECT_FALSE(rtl::takeExportError().has_value());
    for (const char* cls : {"ui::TF_PesquisaGlobal", "ui::TF_PesquisaGlobal2", "ui::TF_PesquisaGlobal5", "ui::TF_Erro"}) {
        EXPECT_EQ(countWidgets(cls), 0) << cls;
    }
    EXPECT_EQ(countWidgets("ui::TF_PesquisaGlobal5Report"), 1);
    EXPECT_EQ(db::Session::defaultSession().findDatabase(QStringLiteral("Data_Base")), nullptr);

    // Unloading takes the rest with the library's application object.
    plugin.reset();
    EXPECT_EQ(countWidgets("ui::TF_PesquisaGlobal5Report"), 0);
}

}  // namespace
