// DBSync's work in-process: the language the host's rows select, and an exception that escapes a
// screen event reaching TF_Erro.Translate once the session is synchronised.

#include "library/session_sync.h"

#include "data/datamodule_library.h"
#include "platform/app/application.h"
#include "platform/core/exceptions.h"
#include "platform/oracle/engine.h"
#include "platform/oracle/schema/install.h"
#include "testing/helpers.h"
#include "ui/framework/U_Erro.h"
#include "ui/framework/library_objects.h"

#include <QFile>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

const char* const kRolePassword = "ROLETESTPASSWORD0123456789ABC";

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
    void TearDown() override {
        ui::F_Erro = nullptr;
        erro_.reset();
        module_.reset();
        host_.reset();
    }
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
    app::Application application_;
};

TEST_F(SessionSyncTest, TheHostsLanguageRowSelectsTheLanguage) {
    struct Case {
        const char* value;  // nullptr: no row
        int language;
    };
    const Case cases[] = {{"3", 3}, {"2", 2}, {"x", 1}, {"", 1}, {nullptr, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(no row)");
        module_->siLangDispatcher_Main.setActiveLanguage(2);
        if (c.value) writeLanguage(QString::fromUtf8(c.value));
        zepra::SincronizarSessao(application_, host_->handle());
        EXPECT_EQ(module_->siLangDispatcher_Main.ActiveLanguage(), c.language);
    }
}

TEST_F(SessionSyncTest, AnExceptionEscapingAScreenEventReachesTranslate) {
    zepra::SincronizarSessao(application_, host_->handle());
    QString shown;
    ztest::whenModalShown([&](QWidget* w) {
        if (auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))) shown = memo->toPlainText();
        w->close();
    });
    // A screen's event handler that fails with a database error.
    const bool ok = app::guarded([] { throw rtl::EDatabaseError(QStringLiteral("ORA-00942: table or view does not exist")); });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(erro_->mensagemTecnica(), QStringLiteral("ORA-00942: table or view does not exist"));
}

}  // namespace
