// DBSync's work in-process: the rows of the session table it takes and deletes, the language they
// select, a failing statement, and an exception that escapes a screen event reaching
// TF_Erro.Translate once the session is synchronised.

#include "library/session_sync.h"

#include "data/datamodule_library.h"
#include "platform/app/application.h"
#include "platform/core/exceptions.h"
#include "platform/oracle/engine.h"
#include "platform/oracle/schema/install.h"
#include "testing/helpers.h"
#include "ui/framework/U_Erro.h"
#include "ui/framework/idioma.h"
#include "ui/framework/library_objects.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <utility>

namespace {

const char* const kRolePassword = "ROLETESTPASSWORD0123456789ABC";

// Each test gets a fresh database file with the schema, a host connection named TEST_HOST, a data
// module and a TF_Erro registered in ui::F_Erro, which the exception handler installed by
// SincronizarSessao calls.
class SessionSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        dbPath_ = dir_.filePath(QStringLiteral("zepra.db"));
        oracle::OpenOptions options;
        options.create = true;
        auto connection = oracle::Connection::open(QFile::encodeName(dbPath_).toStdString(), options);
        schema::installSchema(*connection, kRolePassword);

        host_ = std::make_unique<db::Database>(QStringLiteral("TEST_HOST"));
        host_->params() = QStringList{QStringLiteral("SERVER NAME=") + dbPath_};
        host_->open();
        module_ = std::make_unique<zepra::TDataModule_Library>();
        erro_ = std::make_unique<ui::TF_Erro>();
        ui::F_Erro = erro_.get();
    }
    // F_Erro is cleared before its dialog is destroyed, so no handler is left with a dangling
    // pointer.
    void TearDown() override {
        ui::F_Erro = nullptr;
        erro_.reset();
        module_.reset();
        host_.reset();
    }
    // The row is inserted through the host connection at position 1; SincronizarSessao deletes it,
    // so each case has to write its own.
    void writeLanguage(const QString& value) {
        db::Query q(QStringLiteral("TEST_HOST"));
        q.sql() << QStringLiteral("insert into zepra.zepra_session (name, c_value, n_value) values ('*BDE*LANGUAGE', :c, 1)");
        q.paramByName(QStringLiteral("c")).setAsString(value);
        q.execSQL();
    }

    ztest::TempDir dir_;
    QString dbPath_;
    std::unique_ptr<db::Database> host_;
    std::unique_ptr<zepra::TDataModule_Library> module_;
    std::unique_ptr<ui::TF_Erro> erro_;
    // The application on which SincronizarSessao installs its exception handler.
    app::Application application_;
};

TEST_F(SessionSyncTest, TheHostsLanguageRowSelectsTheLanguage) {
    struct Case {
        const char* value;  // nullptr: no row
        int language;
    };
    // "x" and "" fall back to 1 through the StrToIntDef default. With no row, the earlier rows are
    // already deleted, so the parameter list is empty and the language is 1.
    const Case cases[] = {{"3", 3}, {"2", 2}, {"x", 1}, {"", 1}, {nullptr, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(no row)");
        // Starting from 2 shows that a result of 1 was set by the sync, not left over from before.
        module_->siLangDispatcher_Main.setActiveLanguage(2);
        if (c.value) writeLanguage(QString::fromUtf8(c.value));
        zepra::SincronizarSessao(application_, host_->handle());
        EXPECT_EQ(module_->siLangDispatcher_Main.ActiveLanguage(), c.language);
    }
}

// Qt's standard dialogs follow the session's language: the buttons of a message box (through Qt's
// own translations) and the titles of the library's message dialogs.
TEST_F(SessionSyncTest, StandardDialogsSpeakTheSessionsLanguage) {
    struct Case {
        const char* value;
        const char* yes;
        const char* no;
        const char* cancel;
        const char* title;
    };
    // "x" falls back to language 1, so it gets the same texts as "1".
    const Case cases[] = {
        {"1", "&Sim", "&Não", "Cancelar", "Confirmação"},
        {"2", "&Sí", "&No", "Cancelar", "Confirmación"},
        {"3", "&Yes", "&No", "Cancel", "Confirm"},
        {"x", "&Sim", "&Não", "Cancelar", "Confirmação"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        writeLanguage(QString::fromUtf8(c.value));
        zepra::SincronizarSessao(application_, host_->handle());
        QMessageBox box(QMessageBox::Question, ui::Titulo(ui::TituloDialogo::Confirmacao), QStringLiteral("Confirma?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8(c.yes));
        EXPECT_EQ(box.button(QMessageBox::No)->text(), QString::fromUtf8(c.no));
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(box.windowTitle(), QString::fromUtf8(c.title));
    }
    // Once the translators are removed, Qt's built-in English texts return.
    ui::LiberarIdioma();
    QMessageBox english(QMessageBox::Question, QString(), QString(), QMessageBox::Yes);
    EXPECT_EQ(english.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes")) << "the translation stayed installed";
}

TEST_F(SessionSyncTest, RowsAreTakenByPrefixInPositionOrder) {
    struct Row {
        const char* name;
        const char* value;  // nullptr: NULL
        const char* position;
    };
    // Traced: the positions 1, 2, 3 and 4 come first and NULL comes last. Every "*BDE*" is
    // removed, so "*BDE*A*BDE*B" becomes "AB". A NULL value leaves nothing after '='. LIKE is
    // case-sensitive and anchored at the start, so the last two rows "no" stay.
    const Row rows[] = {
        {"*BDE*DEFAULT COMPANY", "7", "2"},
        {"*BDE*DEFAULT COMPANY", "5", "1"},
        {"*BDE*SERVER NAME", nullptr, "3"},
        {"*BDE*A*BDE*B", "x", "4"},    // every occurrence of the prefix goes
        {"*bde*LOWER", "no", "0"},     // another case is not the prefix
        {"X*BDE*Y", "no", "0"},        // the prefix must begin the name
        {"*BDE*LAST", "z", "NULL"},    // no position: after the others
    };
    // Round 0 checks the parameter list through SincronizarSessao. Round 1 calls
    // LeParametrosSessao directly, since Data_Base already holds the host's handle.
    for (int round = 0; round < 2; ++round) {
        for (const Row& r : rows) {
            db::Query q(QStringLiteral("TEST_HOST"));
            q.sql() << QStringLiteral("insert into zepra.zepra_session (name, c_value, n_value) values (:n, :c, %1)")
                           .arg(QString::fromLatin1(r.position));
            q.paramByName(QStringLiteral("n")).setAsString(QString::fromLatin1(r.name));
            q.paramByName(QStringLiteral("c")).setAsString(r.value ? QString::fromLatin1(r.value) : QString());
            q.execSQL();
        }
        if (round == 0) {
            zepra::SincronizarSessao(application_, host_->handle());
            const db::Database& database = module_->Database1;
            EXPECT_EQ(database.params(),
                      (QStringList{QStringLiteral("DEFAULT COMPANY=5"), QStringLiteral("DEFAULT COMPANY=7"),
                                   QStringLiteral("SERVER NAME="), QStringLiteral("AB=x"), QStringLiteral("LAST=z")}));
            // With the name duplicated, the lookup gives the first entry, the one at position 1.
            EXPECT_EQ(database.paramValue(QStringLiteral("DEFAULT COMPANY")), QStringLiteral("5"));
        } else {
            // Data_Base is attached to the host's handle by now.
            EXPECT_EQ(zepra::LeParametrosSessao(),
                      QStringLiteral("DEFAULT COMPANY=5\r\nDEFAULT COMPANY=7\r\nSERVER NAME=\r\nAB=x\r\nLAST=z\r\n"));
        }
        // Only the rows of the prefix were deleted (the others of both rounds stay).
        db::Query left(QStringLiteral("TEST_HOST"));
        left.sql() << QStringLiteral("select name from zepra.zepra_session order by name");
        left.open();
        QStringList names;
        for (; !left.eof(); left.next()) names << left.field(0).asString();
        // Rows that do not match are never deleted, so each round adds one more copy of them.
        const int copies = round + 1;
        QStringList expected;
        // Ordered by name, '*' sorts before 'X'.
        for (int i = 0; i < copies; ++i) expected << QStringLiteral("*bde*LOWER");
        for (int i = 0; i < copies; ++i) expected << QStringLiteral("X*BDE*Y");
        EXPECT_EQ(names, expected);
    }
}

TEST_F(SessionSyncTest, DatasetsOpenOnTheLibrarysConnectionAreClosed) {
    // The query on Data_Base can only open once the library's connection has a handle.
    module_->Database1.setHandle(host_->handle());
    db::Query open(QStringLiteral("Data_Base"));
    open.sql() << QStringLiteral("select 1 X from dual");
    open.open();
    ASSERT_TRUE(open.active());
    // closeDataSets inside the sync closes the query, even though the handle it then adopts is the
    // same one.
    zepra::SincronizarSessao(application_, host_->handle());
    EXPECT_FALSE(open.active());
    EXPECT_EQ(module_->Database1.handle(), host_->handle());
}

// A failing read or delete reaches the caller; the connection keeps the host's handle and its
// earlier parameters, and the exception handler is installed already.
class SessionSyncFailureTest : public SessionSyncTest,
                               public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(SessionSyncFailureTest, LeavesTheHandleAndTheEarlierParameters) {
    // rowsLeft is -1 when the table is gone and cannot be counted.
    const auto [hostStatement, rowsLeft] = GetParam();
    // The language row holds 3, so a language of 1 afterwards shows the failed sync never applied
    // it.
    writeLanguage(QStringLiteral("3"));
    {
        db::Query q(QStringLiteral("TEST_HOST"));
        q.sql() << QString::fromLatin1(hostStatement);
        q.execSQL();
    }
    // The parameters the module started with. The failure comes before they are replaced.
    const QStringList earlier = module_->Database1.params();
    ASSERT_FALSE(earlier.isEmpty());
    app::Application application;
    // A separate application shows the handler is installed before the failing statement runs.
    EXPECT_THROW(zepra::SincronizarSessao(application, host_->handle()), rtl::EDatabaseError);
    EXPECT_TRUE(static_cast<bool>(application.exceptionHandler()));
    // The handle was set before the read and is not taken back on failure.
    EXPECT_EQ(module_->Database1.handle(), host_->handle());
    EXPECT_EQ(module_->Database1.params(), earlier);
    EXPECT_EQ(module_->siLangDispatcher_Main.ActiveLanguage(), 1);
    if (rowsLeft >= 0) {
        db::Query q(QStringLiteral("TEST_HOST"));
        q.sql() << QStringLiteral("select count(*) from zepra.zepra_session");
        q.open();
        EXPECT_EQ(q.field(0).asInteger(), rowsLeft);
    }
}

// In the trigger case the read succeeds, but the delete is refused, so the language row stays and
// the count is 1.
INSTANTIATE_TEST_SUITE_P(
    Statements, SessionSyncFailureTest,
    ::testing::Values(std::pair<const char*, int>{"DROP TABLE ZEPRA.ZEPRA_SESSION", -1},  // the read fails
                      std::pair<const char*, int>{  // the delete fails
                          "CREATE OR REPLACE TRIGGER ZEPRA.TRG_SESSION_BD BEFORE DELETE ON ZEPRA.ZEPRA_SESSION "
                          "FOR EACH ROW BEGIN RAISE_APPLICATION_ERROR(-20001, 'no delete'); END;",
                          1}));

// The sync installs the handler that sends exceptions to F_Erro->Translate.
TEST_F(SessionSyncTest, AnExceptionEscapingAScreenEventReachesTranslate) {
    zepra::SincronizarSessao(application_, host_->handle());
    QString shown;
    // Translate shows a modal dialog. The hook copies its Memo1 text and closes it, so the test
    // does not block.
    ztest::whenModalShown([&](QWidget* w) {
        if (auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))) shown = memo->toPlainText();
        w->close();
    });
    // A screen's event handler that fails with a database error.
    const bool ok = app::guarded([] { throw rtl::EDatabaseError(QStringLiteral("ORA-00942: table or view does not exist")); });
    // guarded returns false when the lambda throws, after the handler has run.
    EXPECT_FALSE(ok);
    EXPECT_FALSE(shown.isEmpty());
    // The raw database message is kept unchanged as the technical text.
    EXPECT_EQ(erro_->mensagemTecnica(), QStringLiteral("ORA-00942: table or view does not exist"));
}

}  // namespace
