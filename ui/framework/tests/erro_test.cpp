// The exception handler on a real database: translation by zepra.pkg_erro, the copy for support,
// the accounting path with its clean-up, and the handler's own failures.

#include "platform/core/exceptions.h"
#include "testing/helpers.h"
#include "ui/framework/U_Erro.h"
#include "ui/framework/U_ProcessarContabilizacaoInconsistencia.h"
#include "ui/framework/tests/framework_test_support.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace {

// The exact statement text the handler sends to translate a message; logged SQL is compared with
// it, so every space matters.
const QString kTraducao = QStringLiteral("select zepra.pkg_erro.mensagem_erro(:1) mensagem from dual");
// On the accounting path kGrava must be the first statement sent and kZera the last.
const QString kGrava = QStringLiteral("BEGIN  ZEPRA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;");
const QString kZera = QStringLiteral(
    "BEGIN  ZEPRA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
    "ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;");

// The dialog's state captured while it is modal, before the closer runs.
struct Shown {
    QString memo;
    bool visible = false;
    bool memoFocused = false;
};

class ErroTest : public ::testing::Test {
protected:
    // Translates e; the dialog that opens is read and closed by closer (Enter on the memo by default).
    std::optional<Shown> translate(const std::exception& e, std::function<void(ui::TF_Erro*)> closer = {}) {
        // Stays empty when no dialog opens, which the accounting tests use to tell that no message
        // was shown.
        std::optional<Shown> shown;
        uitest::ModalRecorder recorder([&](QWidget* w) {
            auto* d = qobject_cast<ui::TF_Erro*>(w);
            // ASSERT in a lambda only returns from the lambda, so a wrong widget skips the reading
            // and leaves shown empty.
            ASSERT_EQ(d, &erro);
            shown = Shown{d->Memo1->toPlainText(), d->isVisible(), d->focusWidget() == d->Memo1};
            if (closer) {
                closer(d);
            } else {
                QTest::keyClick(d->focusWidget(), Qt::Key_Return);  // Fechar1
            }
            EXPECT_FALSE(d->isVisible()) << "the dialog did not close by itself";
        });
        erro.Translate(e);
        // The class names of the modal widgets seen during Translate, in order, for checking that
        // only the error dialog opened.
        modals = recorder.seen;
        return shown;
    }

    // Held by pointer so a case can replace it with a database built differently or break its
    // connection.
    std::unique_ptr<uitest::BancoTeste> banco = std::make_unique<uitest::BancoTeste>();
    // One handler per test, so a second Translate can be checked to replace what the first kept.
    ui::TF_Erro erro;
    QStringList modals;
};

// Fixes the dialog's build: a frameless white 479 by 208 window, a read-only memo, and Enter bound
// to Fechar1, which the popup menu lists after the copy action.
TEST_F(ErroTest, TheDialogAsItIsBuilt) {
    EXPECT_EQ(erro.windowTitle(), QStringLiteral("Mensagem"));
    EXPECT_TRUE(erro.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(erro.size(), QSize(479, 208));
    EXPECT_EQ(erro.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(erro.Memo1->isReadOnly());
    EXPECT_EQ(erro.SpeedButton1->text(), QStringLiteral("&OK"));
    EXPECT_EQ(erro.Copiarinformaestcnicas1->text(), QStringLiteral("Copiar informações técnicas"));
    EXPECT_EQ(erro.Fechar1->text(), QStringLiteral("Fechar"));
    EXPECT_EQ(erro.Fechar1->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_EQ(erro.PopupMenu1->actions(), QList<QAction*>({erro.Copiarinformaestcnicas1, erro.Fechar1}));
}

TEST_F(ErroTest, ShowsTheDatabasesTranslationAndKeepsTheRawTextForTheCopy) {
    uitest::StatementLog log;
    const rtl::EDatabaseError e(QStringLiteral("ORA-01722: invalid number"), 1722);
    const auto shown = translate(e);
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(shown->visible);
    EXPECT_TRUE(shown->memoFocused) << "Enter closes only while the message box has the focus";
    EXPECT_EQ(shown->memo, QStringLiteral("Número inválido."));
    EXPECT_FALSE(erro.isVisible());
    EXPECT_EQ(modals, QStringList({QStringLiteral("ui::TF_Erro")}));
    // The statement and its one string parameter named "1".
    ASSERT_EQ(log.sql.size(), 1);
    // A successful translation sends this one query and nothing else.
    EXPECT_EQ(log.sql[0], kTraducao);
    ASSERT_EQ(log.binds[0].size(), 1);
    EXPECT_EQ(log.binds[0][0].first, QStringLiteral("1"));
    EXPECT_EQ(log.binds[0][0].second, rtl::Variant(QStringLiteral("ORA-01722: invalid number")));

    // trigger goes through the action, the same path as choosing it from the menu.
    erro.Copiarinformaestcnicas1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\n"
                             "Número inválido.\n"
                             "\n"
                             "\n"
                             "****** Mensagem Técnica ******\n"
                             "ORA-01722: invalid number\n"));
}

TEST_F(ErroTest, AMultiLineTranslationKeepsEveryLineInTheCopy) {
    // The stored message has CRLF line ends and a trailing CRLF; the memo is expected with LF and
    // no trailing break.
    banco->exec(QStringLiteral("INSERT INTO ZEPRA.MENSAGEM_ERRO (CODIGO_ERRO, MENSAGEM) VALUES (:c, :m)"),
               {{QStringLiteral("c"), QStringLiteral("ORA-20001")},
                {QStringLiteral("m"), QStringLiteral("Lote bloqueado.\r\nProcure o supervisor.\r\n")}});
    // The raw text has two lines and its first line starts with the stored code; the copy keeps
    // both lines.
    const rtl::Exception e(QStringLiteral("ORA-20001: lote 77 bloqueado\nORA-06512: at line 3"));
    // Closes through SpeedButton1 instead of Enter.
    const auto shown = translate(e, [](ui::TF_Erro* d) { QTest::mouseClick(d->SpeedButton1, Qt::LeftButton); });
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->memo, QStringLiteral("Lote bloqueado.\nProcure o supervisor."));
    // Calling the slot directly gives the same copy as triggering the action.
    erro.Copiarinformaestcnicas1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\n"
                             "Lote bloqueado.\nProcure o supervisor.\n"
                             "\n"
                             "\n"
                             "****** Mensagem Técnica ******\n"
                             "ORA-20001: lote 77 bloqueado\nORA-06512: at line 3\n"));
}

TEST_F(ErroTest, ASecondFailureReplacesTheFirst) {
    translate(rtl::EDatabaseError(QStringLiteral("ORA-01722: invalid number")));
    // A plain std::exception: its what() text is what gets translated and kept as the technical
    // message.
    const auto shown = translate(std::runtime_error("ORA-00001: unique constraint (ZEPRA.PK_EMPRESA) violated"));
    ASSERT_TRUE(shown.has_value());
    // Nothing of the first error is left in the message, the technical text or the copy.
    EXPECT_EQ(shown->memo, QStringLiteral("Empresa já cadastrada."));
    EXPECT_EQ(erro.mensagemTecnica(), QStringLiteral("ORA-00001: unique constraint (ZEPRA.PK_EMPRESA) violated"));
    EXPECT_EQ(erro.textoCopia(),
              QStringLiteral("****** Mensagem Exibida ******\nEmpresa já cadastrada.\n\n\n"
                             "****** Mensagem Técnica ******\n"
                             "ORA-00001: unique constraint (ZEPRA.PK_EMPRESA) violated\n"));
}

TEST_F(ErroTest, ANullTranslationLeavesTheMessageBoxEmptyButShowsTheDialog) {
    // An empty raw text binds as NULL; the function returns NULL.
    const auto shown = translate(rtl::Exception(QString()));
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(shown->memo.isEmpty());
    EXPECT_EQ(erro.textoCopia(),
              QStringLiteral("****** Mensagem Exibida ******\n\n\n****** Mensagem Técnica ******\n\n"));
}

TEST_F(ErroTest, WhenTheTranslationFailsTheRawTextIsShownAndCopyable) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
    };
    // The cases run in order on one fixture, so the second breaks the database the first case
    // rebuilt.
    const Case cases[] = {
        {"translation function missing",
         [this] {
             banco.reset();
             // Built with false, the database lacks the packages, so the translation call fails.
             banco = std::make_unique<uitest::BancoTeste>(false);
         }},
        {"connection lost",
         [this] {
             banco->database().close();
             // Closed and pointed at a path that does not exist, so the next use of the connection
             // fails.
             banco->database().params() = QStringList{QStringLiteral("SERVER NAME=/nonexistent/zepra.db")};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        const QString raw = QStringLiteral("ORA-01400: cannot insert NULL into (\"ZEPRA_PCP\".\"LOTE\".\"ID\")");
        const auto shown = translate(rtl::EDatabaseError(raw));
        ASSERT_TRUE(shown.has_value());
        // When the translation fails, the memo and the technical text both hold the raw text
        // unchanged, and the copy still ends with it.
        EXPECT_EQ(shown->memo, raw);
        EXPECT_EQ(erro.mensagemTecnica(), raw);
        erro.Copiarinformaestcnicas1Click();
        EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(
            QStringLiteral("****** Mensagem Técnica ******\n") + raw + QLatin1Char('\n')));
    }
}

// Accounting failures: rows pending for company 1 make VALIDA_CONTABILIZACAO raise the tagged error.
class ContabilTest : public ErroTest {
protected:
    // Each accounting test starts with company 1 and three pending rows; they make the check in
    // falhaContabil fail and are what the list form shows.
    void SetUp() override {
        banco->exec(QStringLiteral("INSERT INTO ZEPRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, EMPRESA_PADRAO) "
                                  "VALUES (1, 'Frigorifico Modelo', 1)"));
        for (int i = 1; i <= 3; ++i) {
            // :id is bound to both ID_INCONSISTENCIA_PENDENTE and CHAVE.
            banco->exec(QStringLiteral("INSERT INTO ZEPRA_FIS.INCONSISTENCIA_PENDENTE (ID_INCONSISTENCIA_PENDENTE, "
                                      "CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) "
                                      "VALUES (:id, 1, SYSDATE, :id, 'NF', :doc, 'Conta sem contrapartida')"),
                       {{QStringLiteral("id"), i}, {QStringLiteral("doc"), QStringLiteral("DOC-%1").arg(i)}});
        }
    }

    // The failure as the server raises it.
    rtl::EDatabaseError falhaContabil() {
        // Gets the real tagged error text from the server. The empty error returned after
        // ADD_FAILURE lets the test go on to its own assertions instead of stopping here.
        try {
            banco->exec(QStringLiteral("BEGIN ZEPRA_FIS.PKG_INCONSISTENCIA_CONTABIL.VALIDA_CONTABILIZACAO(1); END;"));
        } catch (const rtl::EDatabaseError& e) {
            return e;
        }
        ADD_FAILURE() << "the accounting check did not fail";
        return rtl::EDatabaseError(QString());
    }

    // Rows left in the recording table; 0 once the clean-up has run.
    int recorded() {
        return banco->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO")).toInt();
    }
};

TEST_F(ContabilTest, TheTaggedFailureOpensTheInconsistencyListAndCleansUp) {
    const rtl::EDatabaseError e = falhaContabil();
    ASSERT_TRUE(e.message().contains(QStringLiteral("CTB_ONLINE")));
    // A normal failure first, so the test can check that the accounting path leaves the kept
    // technical text alone.
    translate(rtl::EDatabaseError(QStringLiteral("ORA-01722: invalid number")));
    const QString tecnicaAntes = erro.mensagemTecnica();

    // Started after that failure, so the log holds only the accounting path's statements.
    uitest::StatementLog log;
    int rowsShown = -1;
    QString title;
    uitest::ModalRecorder recorder([&](QWidget* w) {
        auto* f = qobject_cast<ui::TF_ProcessarContabilizacaoInconsistencia*>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f, ui::F_ProcessarContabilizacaoInconsistencia.data());
        rowsShown = f->cxGrid1->model()->rowCount();
        title = f->windowTitle();
        // Escape on the grid closes the form while it is modal.
        QTest::keyClick(f->cxGrid1, Qt::Key_Escape);
        EXPECT_FALSE(f->isVisible());
    });
    erro.Translate(e);
    EXPECT_EQ(recorder.seen, QStringList({QStringLiteral("ui::TF_ProcessarContabilizacaoInconsistencia")}));
    EXPECT_EQ(rowsShown, 3);
    EXPECT_EQ(title, QStringLiteral("Inconsistências Contábeis"));
    // Recording comes first and clearing last, and this error is never sent for translation.
    ASSERT_FALSE(log.sql.isEmpty());
    EXPECT_EQ(log.sql.first(), kGrava);
    EXPECT_EQ(log.sql.last(), kZera);
    EXPECT_FALSE(log.sql.contains(kTraducao));
    EXPECT_EQ(recorded(), 0);
    EXPECT_EQ(erro.mensagemTecnica(), tecnicaAntes);
    // The form is released once pending events are handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ui::F_ProcessarContabilizacaoInconsistencia.isNull());
}

TEST_F(ContabilTest, OnlyTheExactCaseTagTakesTheAccountingPath) {
    uitest::StatementLog log;
    // Tag matching is case-sensitive: the lowercase tag takes the normal translation path and
    // sends only the translation statement.
    const auto shown = translate(rtl::Exception(QStringLiteral("ORA-20100: ctb_online: contabilização")));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(modals, QStringList({QStringLiteral("ui::TF_Erro")}));
    EXPECT_EQ(log.sql, QStringList({kTraducao}));
}

TEST_F(ContabilTest, NoRecordedRowsShowsNothingButStillCleansUp) {
    // The tag without a failed check: the recording produces no rows.
    uitest::StatementLog log;
    const auto shown = translate(rtl::Exception(QStringLiteral("CTB_ONLINE: nada pendente")));
    // With nothing recorded, neither the list form nor the error dialog opens.
    EXPECT_FALSE(shown.has_value());
    EXPECT_TRUE(modals.isEmpty());
    // At least the two blocks, possibly with the list query between them.
    ASSERT_GE(log.sql.size(), 2);
    EXPECT_EQ(log.sql.first(), kGrava);
    EXPECT_EQ(log.sql.last(), kZera);
    EXPECT_EQ(recorded(), 0);
}

TEST_F(ContabilTest, AFailingRecordingIsSwallowedAfterTheCleanUpIsAttempted) {
    banco.reset();
    banco = std::make_unique<uitest::BancoTeste>(false);  // no accounting package: both blocks fail
    uitest::StatementLog log;
    // Both blocks fail here; Translate must not throw, and the clearing block is still sent after
    // the recording fails.
    EXPECT_NO_THROW(erro.Translate(rtl::Exception(QStringLiteral("CTB_ONLINE: falhou"))));
    EXPECT_EQ(log.sql, QStringList({kGrava, kZera}));
}

TEST_F(ContabilTest, AFailingFormStillRunsTheCleanUp) {
    // The recording succeeds (nothing pending) but the list cannot be read.
    banco->exec(QStringLiteral("DROP TABLE ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO"));
    uitest::StatementLog log;
    uitest::ModalRecorder recorder;
    EXPECT_NO_THROW(erro.Translate(rtl::Exception(QStringLiteral("CTB_ONLINE: lista ilegível"))));
    // The form never became modal because reading the list failed first.
    EXPECT_TRUE(recorder.seen.isEmpty());
    ASSERT_GE(log.sql.size(), 3);
    EXPECT_EQ(log.sql.first(), kGrava);
    EXPECT_EQ(log.sql.last(), kZera);
    // The list's query was sent (and failed) before the clean-up.
    EXPECT_EQ(log.sql.filter(QStringLiteral("FROM ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO i")).size(), 1);
}

}  // namespace
