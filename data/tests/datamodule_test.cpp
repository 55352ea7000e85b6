// The data module: default parameters, the connect handler, handle adoption, translations.

#include "data_fixture.h"

#include "data/zepra_routines.h"
#include "platform/core/exceptions.h"

#include <QCoreApplication>
#include <QDir>

namespace {

using testdata::Recorder;
using zepra::TDataModule_Library;

// An empty subclass that only gives these tests their own suite name over the shared fixture.
class DataModuleTest : public testdata::ZepraDbTest {};

// The first statement the connect handler sends. The password is spliced into the text rather than
// bound, so the recorder sees it in the SQL itself.
const QString kRoleStatement = QStringLiteral("SET ROLE ZEPRA_USER IDENTIFIED BY ") + QString::fromLatin1(testdata::kRolePassword);
const QString kNls = QStringLiteral("BEGIN ZEPRA.SET_NLS_PARAMETERS; END;");
// The company is passed through the :empresa bind, not spliced.
const QString kCompany = QStringLiteral("BEGIN ZEPRA.PKG_ZEPRA.SET_EMPRESA(:empresa); END;");

TEST_F(DataModuleTest, DefaultParametersInOrder)
{
    // Construction registers the module as zepra::DataModule_Library and adds Database1 to the
    // default session as "Data_Base". The lowercase lookup below shows that findDatabase ignores
    // case. SERVER NAME, USER NAME and PASSWORD come from the settings file, and DEFAULT COMPANY
    // starts at 1.
    TDataModule_Library m(settings());
    EXPECT_EQ(zepra::DataModule_Library, &m);
    EXPECT_EQ(m.Database1.databaseName(), QStringLiteral("Data_Base"));
    EXPECT_EQ(&m.Database1.session(), &db::Session::defaultSession());
    EXPECT_EQ(db::Session::defaultSession().findDatabase(QStringLiteral("data_base")), &m.Database1);
    EXPECT_EQ(m.DriverName, QStringLiteral("ORACLE"));
    EXPECT_FALSE(m.LoginPrompt);
    const QStringList expected{
        QStringLiteral("SERVER NAME=") + dbPath,
        "NET PROTOCOL=TNS",
        "OPEN MODE=READ/WRITE",
        "SCHEMA CACHE SIZE=8",
        "LANGDRIVER=BLLT1PT0",
        "SQLQRYMODE=SERVER",
        "SQLPASSTHRU MODE=SHARED AUTOCOMMIT",
        "SCHEMA CACHE TIME=-1",
        "MAX ROWS=-1",
        "BATCH COUNT=200",
        "ENABLE SCHEMA CACHE=FALSE",
        "SCHEMA CACHE DIR=",
        "ENABLE BCD=FALSE",
        "ENABLE INTEGERS=FALSE",
        "LIST SYNONYMS=NONE",
        "ROWSET SIZE=20",
        "BLOBS TO CACHE=6144",
        "BLOB SIZE=8192",
        "USER NAME=ZEPRA",
        "PASSWORD=",
        "DEFAULT COMPANY=1",
    };
    EXPECT_EQ(m.Database1.params(), expected);
    // Building the module must not connect; the connection opens only when a routine or open()
    // asks for it.
    EXPECT_FALSE(m.Database1.connected());  // nothing touches the database at creation
}

// DEFAULT COMPANY=12 selects company 12. A missing, non-numeric or empty line falls back to 1. The
// bind is sent as a Double, while EmpresaAtual returns an int.
TEST_F(DataModuleTest, ConnectHandlerRunsItsThreeStatementsWithTheDefaultCompany)
{
    struct Case {
        const char* label;
        const char* line;  // the DEFAULT COMPANY line, or nullptr for none
        double company;
    } cases[] = {
        {"twelve", "DEFAULT COMPANY=12", 12},
        {"absent", nullptr, 1},
        {"not a number", "DEFAULT COMPANY=x", 1},
        {"empty", "DEFAULT COMPANY=", 1},
    };
    TDataModule_Library m(settings());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Closing first makes the next EmpresaAtual reconnect, so the connect handler runs again
        // with this case's parameters.
        m.Database1.close();
        QStringList params;
        for (const QString& line : m.Database1.params())
            if (!line.startsWith(QStringLiteral("DEFAULT COMPANY")))
                params << line;
        if (c.line)
            params << QString::fromUtf8(c.line);
        // params() returns a modifiable reference; assigning to it replaces the list the next open
        // reads.
        m.Database1.params() = params;

        Recorder rec;
        const rtl::Variant company = zepra::EmpresaAtual();  // opens the connection by itself
        // Four statements are expected: the handler's three (role, NLS, company) followed by
        // EmpresaAtual's own select.
        ASSERT_EQ(rec.sent().size(), 4u);
        EXPECT_EQ(rec.texts().mid(0, 3), (QStringList{kRoleStatement, kNls, kCompany}));
        EXPECT_EQ(rec.sent()[2].database, QStringLiteral("Data_Base"));
        ASSERT_EQ(rec.sent()[2].binds.size(), 1);
        EXPECT_EQ(rec.sent()[2].binds[0].first.toUpper(), QStringLiteral("EMPRESA"));
        EXPECT_EQ(rec.sent()[2].binds[0].second.type(), rtl::VarType::Double);
        EXPECT_EQ(rec.sent()[2].binds[0].second, rtl::Variant(c.company));
        EXPECT_EQ(company, rtl::Variant(static_cast<int>(c.company)));
    }
}

// A well-formed but wrong password reaches the engine, which rejects it after one statement.
// Malformed or empty passwords are refused before anything is sent, so the count is 0. In both
// cases NLS and company are never sent.
TEST_F(DataModuleTest, AFailingConnectStatementStopsTheRest)
{
    struct Case {
        const char* label;
        QString rolePassword;
        int sentCount;
    } cases[] = {
        {"wrong password", QStringLiteral("WRONGPASSWORD0000000000000000"), 1},
        // A password that could not be a plain identifier never reaches the statement.
        {"no password set", QString(), 0},
        {"characters a password cannot hold", QStringLiteral("X; DROP TABLE T"), 0},
        {"quote", QStringLiteral("ABC'--"), 0},
        {"begins with a digit", QStringLiteral("1ABCDEF"), 0},
        {"31 characters", QString(31, u'A'), 0},
        {"accented letter", QStringLiteral("SENHAÇ"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TDataModule_Library m(settings(c.rolePassword));
        Recorder rec;
        try {
            m.Database1.open();
            ADD_FAILURE() << "the connect handler did not fail";
        } catch (const rtl::EDatabaseError& e) {
            // An empty password is skipped, since every message contains the empty string.
            if (!c.rolePassword.isEmpty()) {
                EXPECT_FALSE(e.message().contains(c.rolePassword)) << "the password was echoed";
            }
        }
        ASSERT_EQ(static_cast<int>(rec.sent().size()), c.sentCount);
        if (c.sentCount) {
            EXPECT_TRUE(rec.sent()[0].sql.startsWith(QStringLiteral("SET ROLE ZEPRA_USER IDENTIFIED BY ")));
        }
        // The failure leaves the connection open, not closed.
        EXPECT_TRUE(m.Database1.connected());  // the connection stays open
    }
}

TEST_F(DataModuleTest, RolePasswordsTheRoleCanHaveAreSent)
{
    // The role takes any letters and digits of up to 30 characters beginning with a letter.
    struct Case {
        const char* label;
        QString rolePassword;
    } cases[] = {
        {"mixed case", QStringLiteral("SenhaDoPapel7")},
        {"one letter", QStringLiteral("Z")},
        {"30 characters", QStringLiteral("A") + QString(29, u'9')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        {
            // The role is recreated with this case's password. The block ends admin's lifetime
            // before the module opens its own connection.
            auto admin = oracle::Connection::open(dbPath.toStdString(), oracle::OpenOptions{});
            admin->executeScript("DROP ROLE ZEPRA_USER;\nCREATE ROLE ZEPRA_USER IDENTIFIED BY " +
                                 c.rolePassword.toStdString() + ";\n");
        }
        TDataModule_Library m(settings(c.rolePassword));
        Recorder rec;
        EXPECT_NO_THROW(m.Database1.open());
        EXPECT_EQ(rec.texts(), (QStringList{QStringLiteral("SET ROLE ZEPRA_USER IDENTIFIED BY ") + c.rolePassword,
                                            kNls, kCompany}));
    }
}

// The host database opens in the default session and sets company 902 on its own session. Adopting
// its handle sends none of the connect statements, and EmpresaAtual then reads 902, which shows
// the module now works on the host's session.
TEST_F(DataModuleTest, AdoptingTheHostHandleRunsNoConnectStatement)
{
    db::Database host(QStringLiteral("HostDb"));
    host.params() << QStringLiteral("SERVER NAME=") + dbPath << QStringLiteral("USER NAME=ZEPRA");
    host.open();
    {
        db::Query q(QStringLiteral("HostDb"));
        q.sql() << QStringLiteral("BEGIN ZEPRA.PKG_ZEPRA.SET_EMPRESA(902); END;");
        q.execSQL();
    }
    TDataModule_Library m(settings());
    Recorder rec;
    m.Database1.close();
    m.Database1.setHandle(host.handle());
    EXPECT_TRUE(rec.sent().empty());
    EXPECT_EQ(zepra::EmpresaAtual(), rtl::Variant(902));  // the host's session
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("select ZEPRA.PKG_ZEPRA.Get_Empresa EMPRESA from dual")});

    // The handle of another session is refused.
    db::Session other(QStringLiteral("Other"));
    db::Database foreign(QStringLiteral("Foreign"), other);
    foreign.params() << QStringLiteral("SERVER NAME=") + dbPath;
    foreign.open();
    // Detaching first means connected() afterwards reports the refused adoption, not the host
    // handle still held.
    m.Database1.setHandle(nullptr);
    // A handle opened under another db::Session is rejected with EDatabaseError and leaves
    // Database1 detached.
    EXPECT_THROW(m.Database1.setHandle(foreign.handle()), rtl::EDatabaseError);
    EXPECT_FALSE(m.Database1.connected());
}

TEST_F(DataModuleTest, SetEmpresaSelectsTheCompany)
{
    TDataModule_Library m(settings());
    m.Database1.open();
    Recorder rec;
    // SetEmpresa sends the same statement as the connect handler, binding 902 as a Double.
    m.SetEmpresa(902);
    ASSERT_EQ(rec.sent().size(), 1u);
    EXPECT_EQ(rec.sent()[0].sql, kCompany);
    EXPECT_EQ(rec.sent()[0].binds[0].second, rtl::Variant(902.0));
    EXPECT_EQ(zepra::EmpresaAtual(), rtl::Variant(902));
}

TEST(Dispatcher, LanguagesAndActiveLanguage)
{
    zepra::TsiLangDispatcher d;
    EXPECT_EQ(d.LangNames(), (QStringList{"Portuguese", "Spanish", "English"}));
    EXPECT_EQ(d.DesignLanguage(), QStringLiteral("Portuguese"));
    EXPECT_EQ(d.ActiveLanguage(), 1);
    QList<int> changes;
    d.onLanguageChanged = [&](int l) { changes << l; };
    // Language 1 is active at the start. Setting 3 twice notifies only once, because setting the
    // active language again is silent. Of 0, 4 and -1, one call brings the language back to 1 and
    // the others leave it unchanged without notice, which gives exactly the changes 3, 2, 1.
    for (int l : {3, 3, 2, 0, 4, -1})
        d.setActiveLanguage(l);
    EXPECT_EQ(d.ActiveLanguage(), 1);
    EXPECT_EQ(changes, (QList<int>{3, 2, 1}));
}

// The translation file sits beside the executable; each case writes or removes it there.
class TranslationFileTest : public ::testing::Test {
protected:
    void TearDown() override { remove(); }
    void remove()
    {
        // The test for an unreadable file puts a directory at this path, so remove deletes both a
        // file and an empty directory.
        QFile::remove(path);
        QDir().rmdir(path);
    }
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/traducaodevexpress.ini");
};

TEST_F(TranslationFileTest, PresentFileSelectsTheSecondLanguage)
{
    remove();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The section names are language ids. With a file present, the localizer picks index 1 (the
    // section 1046), and a key it lacks returns the default passed to translate.
    f.write("[1033]\nsdxGridNoData=\"<No data to display>\"\n"
            "[1046]\nsdxGridNoData=\"<Nenhum dado para exibir>\"\nsdxOk=Confirmar\n"
            "[3082]\nsdxGridNoData=\"<Sin datos>\"\n");
    f.close();
    // Default Settings: no settings file is read and no database is touched, only the translation
    // file.
    TDataModule_Library m(zepra::Settings{});
    EXPECT_TRUE(m.cxLocalizer.Active());
    EXPECT_EQ(m.cxLocalizer.LanguageIndex(), 1);
    EXPECT_EQ(m.cxLocalizer.Languages(), (QStringList{"1033", "1046", "3082"}));
    EXPECT_EQ(m.cxLocalizer.translate(QStringLiteral("sdxGridNoData"), QStringLiteral("<No data>")),
              QStringLiteral("<Nenhum dado para exibir>"));
    EXPECT_EQ(m.cxLocalizer.translate(QStringLiteral("sdxOk"), QStringLiteral("OK")), QStringLiteral("Confirmar"));
    EXPECT_EQ(m.cxLocalizer.translate(QStringLiteral("sdxCancel"), QStringLiteral("Cancel")), QStringLiteral("Cancel"));
}

TEST_F(TranslationFileTest, AbsentFileKeepsTheBuiltInTexts)
{
    remove();
    TDataModule_Library m(zepra::Settings{});
    EXPECT_FALSE(m.cxLocalizer.Active());
    EXPECT_EQ(m.cxLocalizer.translate(QStringLiteral("sdxOk"), QStringLiteral("OK")), QStringLiteral("OK"));
}

TEST_F(TranslationFileTest, UnreadableFileIsReportedAndLoadGoesOn)
{
    remove();
    // A directory at the path exists but cannot be opened as a file, which drives the constructor
    // into its error path.
    ASSERT_TRUE(QDir().mkdir(path));  // exists, but cannot be opened as a file
    QStringList reported;
    // createErrorHandler is shared by all modules. The error is reported through it, and
    // construction goes on: the localizer stays inactive and Database1 is still set up.
    TDataModule_Library::createErrorHandler() = [&](const rtl::Exception& e) { reported << e.message(); };
    {
        TDataModule_Library m(zepra::Settings{});
        EXPECT_FALSE(m.cxLocalizer.Active());
        EXPECT_EQ(m.Database1.databaseName(), QStringLiteral("Data_Base"));
    }
    // The handler captures reported by reference, so it must be cleared before reported goes out
    // of scope, or a later report would write to a dead list.
    TDataModule_Library::createErrorHandler() = nullptr;
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].startsWith(QStringLiteral("Cannot open file \"") + path + u'"')) << reported[0].toStdString();
}

}  // namespace
