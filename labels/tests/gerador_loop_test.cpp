// The generator's label loop on its real worker thread: order of the steps and the flags between
// them (production steps replaced by scripted ones that record their calls), the caller's widgets
// and queries after the run, the printer lock, second copies in the database, and the constructor.

#include "labels/tests/gerador_support.h"

#include "platform/app/fix_critical_section.h"
#include "platform/core/exceptions.h"
#include "platform/db/db.h"
#include "labels/saida_impressora.h"
#include "testing/helpers.h"
#include "testing/printer_emulator.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QStatusBar>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

using labels::TEtiqueta;
using labels::testing::BancoDoJob;
using labels::testing::BancoZepra;
using labels::testing::GeradorTeste;
using labels::testing::MensagemVista;
using labels::testing::Observador;
using labels::testing::ObservadorBancos;
using labels::testing::valorSql;

// A job whose production steps follow a script and record what they were called with.
struct GeradorRoteiro : GeradorTeste {
    using GeradorTeste::GeradorTeste;

    // Each scripted step appends one entry here, in call order. The entries carry the box number
    // and flags, such as "imprimir 0 101", and are compared whole against each case's expected
    // list.
    QStringList passos;
    // Labels are matched by etiqueta.iteracaoEtiquetas. The first label counts as 1, so an empty
    // set leaves validouEtq as the job left it.
    QSet<int> reprovar;          // labels (1-based) that fail validation
    QSet<int> falhaPrimaria;     // labels whose primary layout fails
    QSet<int> falhaSecundaria;   // labels whose secondary layout fails
    // Zero matches no label, because the iteration counter starts at 1. A match calls rtl::Abort,
    // which the tests see as a fatal exception with no message shown.
    int abortarRegistroEm = 0;   // label whose registration ends with a silent abort
    int falharLoteAbateEm = 0;   // label whose slaughter lots raise an error
    int pararEm = 0;             // label during whose printing the job is asked to stop
    // Pre-incremented in GerarNumeroCaixa, so the first drawn number is "101" and the second
    // "102". This is what the expected step lists spell out.
    int proximoNumero = 100;
    // Runs on the worker thread inside ImprimirLayout, before the stop request and the failure
    // decision. Hooks that read widgets therefore go through app::Thread::synchronize.
    std::function<void(GeradorRoteiro&, bool)> aoImprimir;

    QString GerarNumeroCaixa() override {
        passos << QStringLiteral("numero");
        return QString::number(++proximoNumero);
    }
    // Logs the box number the loop holds when it validates, so the lists show which number each
    // step saw.
    void ValidarTesteira() override {
        passos << QStringLiteral("validar ") + etiqueta.numeroCaixa;
        if (reprovar.contains(etiqueta.iteracaoEtiquetas)) validouEtq = false;
    }
    void RegistrarLoteEntrada() override {
        passos << QStringLiteral("registrar %1 producao=%2").arg(etiqueta.numeroCaixa).arg(etiqueta.producao);
        // The step is logged before the abort, so the expected list still ends with the failing
        // registration.
        if (abortarRegistroEm == etiqueta.iteracaoEtiquetas) rtl::Abort();
    }
    void AtualizarLoteAbate() override {
        passos << QStringLiteral("loteAbate validou=%1").arg(validouEtq ? 1 : 0);
        // A database-style error text thrown from the step. The loop test expects it to end the
        // job with a fatal exception, just like the silent abort.
        if (falharLoteAbateEm == etiqueta.iteracaoEtiquetas) throw rtl::Exception(QStringLiteral("ORA-00001"));
    }
    bool AtualizarPrateleira() override {
        passos << QStringLiteral("prateleira");
        return true;
    }
    // Logs the layout as 0 (primary) or 1 (secondary), then runs the hook and the scripted stop.
    // etiquetaImpressa and the return value are set only after the stop request, so a stopped
    // label still finishes.
    bool ImprimirLayout(bool secundario) override {
        passos << QStringLiteral("imprimir %1 %2").arg(secundario ? 1 : 0).arg(etiqueta.numeroCaixa);
        if (aoImprimir) aoImprimir(*this, secundario);
        // terminate() only asks for a stop. The "a stop asked during label 2" case shows label 2
        // still runs its secondary layout and its wait.
        if (pararEm == etiqueta.iteracaoEtiquetas) terminate();
        const QSet<int>& falhas = secundario ? falhaSecundaria : falhaPrimaria;
        etiquetaImpressa = !falhas.contains(etiqueta.iteracaoEtiquetas);
        return etiquetaImpressa;
    }
    void CancelarLoteEntrada(const QString& motivo) override { passos << QStringLiteral("cancelar ") + motivo; }
    void EsperarConfirmaPesagem() override { passos << QStringLiteral("esperar"); }

    // Runs the loop on its real worker thread and blocks until it ends, so the checks that follow
    // see the final state.
    void rodar() {
        start();
        waitFor();
    }
};

struct CasoLaco {
    const char* nome;
    std::function<void(TEtiqueta&)> job;
    std::function<void(GeradorRoteiro&)> roteiro;
    QStringList passos;
    // The value of etiqueta.iteracaoEtiquetas at the end, i.e. the number of labels the loop
    // began.
    int iteracoes;
    bool retorno;           // retornoValidacaoTesteira at the end
    int progresso;          // gauge position at the end
    QString status;         // status bar text at the end
    // Compared with fatalException() != nullptr. Only the abort and the slaughter-lot error cases
    // set it.
    bool abortou = false;   // the body ended with an error
};

class Laco : public ::testing::Test {
protected:
    // Every test here starts jobs that go through the printer lock, so it is created before each
    // one.
    void SetUp() override { app::CreatePrinterLock(); }
};

TEST_F(Laco, OrderOfStepsAndFlags) {
    const QString imp = QStringLiteral("Etiquetas Impressas: ");
    // Each row scripts one job and gives the exact steps, final iteration, validation flag, gauge
    // value and status text expected.
    const CasoLaco casos[] = {
        {"qtdEtiquetas 0 gives one label",
         [](TEtiqueta&) {},
         {},
         {"numero", "esperar"},
         1, true, 1, imp + "1 de 1"},
        {"ISENTO in any case is never replaced",
         [](TEtiqueta& e) {
             e.qtdEtiquetas = 3;
             // Mixed case shows the box-number check ignores case. No "numero" step appears, and
             // all three labels print "IsEnTo".
             e.numeroCaixa = QStringLiteral("IsEnTo");
             e.imprimeTesteira = true;
         },
         {},
         {"imprimir 0 IsEnTo", "imprimir 1 IsEnTo", "esperar", "imprimir 0 IsEnTo", "imprimir 1 IsEnTo", "esperar",
          "imprimir 0 IsEnTo", "imprimir 1 IsEnTo", "esperar"},
         3, true, 3, imp + "3 de 3"},
        {"a supplied box number serves the first label only",
         [](TEtiqueta& e) {
             e.qtdEtiquetas = 3;
             // Label 1 prints CX9. Labels 2 and 3 draw their own numbers, giving 101 and 102.
             e.numeroCaixa = QStringLiteral("CX9");
             e.imprimeTesteira = true;
         },
         {},
         {"imprimir 0 CX9", "imprimir 1 CX9", "esperar", "numero", "imprimir 0 101", "imprimir 1 101", "esperar",
          "numero", "imprimir 0 102", "imprimir 1 102", "esperar"},
         3, true, 3, imp + "3 de 3"},
        {"every production step in order; a failed box still records slaughter lots",
         [](TEtiqueta& e) {
             e.qtdEtiquetas = 2;
             e.validaTesteira = true;
             e.geraLoteEntrada = true;
             // With label 1 rejected, only its slaughter-lot step runs, with validou=0. Label 2
             // then runs every step, and the flag ends true because that last box passed.
             e.atualizaLoteAbate = 1;
             e.atualizaPrateleira = true;
             e.imprimeTesteira = true;
         },
         [](GeradorRoteiro& g) { g.reprovar = {1}; },
         {"numero", "validar 101", "loteAbate validou=0", "numero", "validar 102", "registrar 102 producao=1",
          "loteAbate validou=1", "prateleira", "imprimir 0 102", "imprimir 1 102", "esperar"},
         2, true, 2, imp + "2 de 2"},
        {"a box that fails validation is not registered nor printed",
         [](TEtiqueta& e) {
             // qtdEtiquetas is left at 0, which still means one label. The rejected box stops
             // after "validar 101", with no registration, print or wait.
             e.validaTesteira = true;
             e.geraLoteEntrada = true;
             e.imprimeTesteira = true;
         },
         [](GeradorRoteiro& g) { g.reprovar = {1}; },
         {"numero", "validar 101"},
         1, false, 1, imp + "1 de 1"},
        {"return-material job stops after the box that failed",
         [](TEtiqueta& e) {
             e.qtdEtiquetas = 3;
             e.validaTesteira = true;
             e.etiquetaRetornoMateriaPrima = true;
             e.pesoRetornoMateriaPrima = 100;
             e.pesoLiquido = 10;
             // Label 1 passes and waits. Label 2 is rejected, and the loop stops there: iteration
             // 2, gauge 1, "1 de 3", so label 3 is never started.
             e.qtdeEtiquetaRetorno = 5;
         },
         [](GeradorRoteiro& g) { g.reprovar = {2}; },
         {"numero", "validar 101", "esperar", "numero", "validar 102"},
         2, false, 1, imp + "1 de 3"},
        {"primary layout failing: no secondary, no flash",
         [](TEtiqueta& e) {
             e.qtdEtiquetas = 2;
             // Label 2's primary fails: no secondary, no wait. The gauge still reaches 2 and the
             // flag ends false.
             e.imprimeTesteira = true;
         },
         [](GeradorRoteiro& g) { g.falhaPrimaria = {2}; },
         {"numero", "imprimir 0 101", "imprimir 1 101", "esperar", "numero", "imprimir 0 102"},
         2, false, 2, imp + "2 de 2"},
        {"secondary layout failing: no flash",
         [](TEtiqueta& e) { e.imprimeTesteira = true; },
         [](GeradorRoteiro& g) { g.falhaSecundaria = {1}; },
         {"numero", "imprimir 0 101", "imprimir 1 101"},
         1, false, 1, imp + "1 de 1"},
        {"a registration that aborts on label 2 ends the job there",
         [](TEtiqueta& e) {
             e.qtdEtiquetas = 3;
             e.geraLoteEntrada = true;
             // Label 1 completes, label 2's registration aborts. The gauge and status count only
             // label 1, while the iteration reads 2.
             e.imprimeTesteira = true;
         },
         [](GeradorRoteiro& g) { g.abortarRegistroEm = 2; },
         {"numero", "registrar 101 producao=1", "imprimir 0 101", "imprimir 1 101", "esperar", "numero",
          "registrar 102 producao=1"},
         2, true, 1, imp + "1 de 3", true},
        {"slaughter lots failing on label 2 end the job there",
         [](TEtiqueta& e) {
             e.qtdEtiquetas = 3;
             e.atualizaLoteAbate = 1;
         },
         [](GeradorRoteiro& g) { g.falharLoteAbateEm = 2; },
         {"numero", "loteAbate validou=1", "esperar", "numero", "loteAbate validou=1"},
         2, true, 1, imp + "1 de 3", true},
        {"a stop asked during label 2 ends the job after it",
         [](TEtiqueta& e) {
             e.qtdEtiquetas = 3;
             // Label 2 completes, wait included, and label 3 is never begun. The status reads "2
             // de 3".
             e.imprimeTesteira = true;
         },
         [](GeradorRoteiro& g) { g.pararEm = 2; },
         {"numero", "imprimir 0 101", "imprimir 1 101", "esperar", "numero", "imprimir 0 102", "imprimir 1 102",
          "esperar"},
         2, true, 2, imp + "2 de 3"},
    };
    // Each case gets new widgets and a new job record. The generator keeps its own copy of the
    // record, so results are read from g.etiqueta, not e.
    for (const CasoLaco& c : casos) {
        SCOPED_TRACE(c.nome);
        QProgressBar barra;
        QStatusBar status;
        TEtiqueta e;
        e.BarraProgressao = &barra;
        e.BarraStatus = &status;
        c.job(e);
        GeradorRoteiro g(e);
        // The script is set before rodar() starts the worker, so the thread sees the failure sets
        // from its first label.
        if (c.roteiro) c.roteiro(g);
        g.rodar();
        EXPECT_EQ(g.passos, c.passos);
        EXPECT_EQ(g.etiqueta.iteracaoEtiquetas, c.iteracoes);
        EXPECT_EQ(g.etiqueta.retornoValidacaoTesteira, c.retorno);
        EXPECT_EQ(barra.value(), c.progresso);
        EXPECT_EQ(status.currentMessage(), c.status);
        // True after a normal end and after the error cases alike.
        EXPECT_TRUE(g.processoTerminado());
        EXPECT_EQ(g.fatalException() != nullptr, c.abortou) << g.fatalExceptionMessage().toStdString();
        // The loop itself never shows a message.
        EXPECT_TRUE(g.mensagens.isEmpty());
    }
}

// Worked numbers: 100 kg minus two boxes of 12.5 kg leaves 75, and 5 return labels minus two
// leaves 3. Both boxes are deducted, the rejected second one included.
TEST_F(Laco, ReturnCountersRunDownPerValidatedBox) {
    TEtiqueta e;
    e.qtdEtiquetas = 3;
    e.validaTesteira = true;
    e.etiquetaRetornoMateriaPrima = true;
    e.pesoRetornoMateriaPrima = 100;
    e.pesoLiquido = 12.5;
    e.qtdeEtiquetaRetorno = 5;
    GeradorRoteiro g(e);
    g.reprovar = {2};
    g.rodar();
    // Label 2 failed: its weight and label are still taken off, label 3 is not attempted.
    EXPECT_DOUBLE_EQ(g.etiqueta.pesoRetornoMateriaPrima, 75.0);
    EXPECT_DOUBLE_EQ(g.etiqueta.qtdeEtiquetaRetorno, 3.0);
    EXPECT_EQ(g.etiqueta.iteracaoEtiquetas, 2);
}

// Counts the times a widget is shown and hidden.
class Vigia : public QObject {
public:
    int mostrado = 0;
    int ocultado = 0;
    // Returns false so the Show and Hide events still reach the widget. The filter only counts
    // them.
    bool eventFilter(QObject*, QEvent* ev) override {
        if (ev->type() == QEvent::Show) ++mostrado;
        if (ev->type() == QEvent::Hide) ++ocultado;
        return false;
    }
};

// The panel is shown and hidden exactly once when the wait step runs. That happens for a validated
// label that printed or was not meant to print, and never after a failed print or a rejected box.
TEST_F(Laco, ConfirmationPanelFlashesOnlyForAPrintedValidatedLabel) {
    struct Caso {
        const char* nome;
        bool imprime;
        bool falhaImpressao;
        bool reprova;
        int vezes;
    } casos[] = {
        {"printed", true, false, false, 1},
        {"validated without printing", false, false, false, 1},
        {"print failed", true, true, false, 0},
        {"not validated", true, false, true, 0},
    };
    QWidget janela;
    QWidget painel(&janela);
    // A child widget becomes visible, and gets Show events, only while its parent window is shown.
    janela.show();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case starts with the panel hidden, so every Show counted comes from that case's
        // run.
        painel.hide();
        Vigia vigia;
        painel.installEventFilter(&vigia);
        TEtiqueta e;
        e.imprimeTesteira = c.imprime;
        e.validaTesteira = true;
        e.pnlConfirmaPesagem = &painel;
        GeradorRoteiro g(e);
        if (c.falhaImpressao) g.falhaPrimaria = {1};
        if (c.reprova) g.reprovar = {1};
        g.rodar();
        EXPECT_EQ(vigia.mostrado, c.vezes);
        EXPECT_EQ(vigia.ocultado, c.vezes);
        EXPECT_EQ(g.passos.contains(QStringLiteral("esperar")), c.vezes == 1);
        EXPECT_FALSE(painel.isVisible());
        // The filter is removed before vigia goes out of scope at the end of the iteration.
        painel.removeEventFilter(&vigia);
    }
}

TEST_F(Laco, RealWaitKeepsThePanelUpWhileTheWorkerSleeps) {
    // Only the wait is real here; the panel is visible while the worker sleeps and hidden after.
    struct Gerador : GeradorTeste {
        using GeradorTeste::GeradorTeste;
        // Only the box number is scripted, so EsperarConfirmaPesagem is the real one that shows
        // the panel, sleeps and hides it.
        QString GerarNumeroCaixa() override { return QStringLiteral("1"); }
    };
    QWidget janela;
    QWidget painel(&janela);
    janela.show();
    painel.hide();
    TEtiqueta e;
    e.pnlConfirmaPesagem = &painel;
    Gerador g(e);
    g.start();
    // Polls for up to 5000 ms while the main thread handles the worker's screen updates. This
    // catches the panel during the sleep.
    EXPECT_TRUE(ztest::waitUntil([&] { return painel.isVisible(); }, 5000));
    g.waitFor();
    EXPECT_FALSE(painel.isVisible());
}

// The loop drives the caller's widgets: status text, gauge and status-bar panels. It also reopens
// the caller's queries. Queries that fail to reopen are either ignored or reported, depending on
// which query it is.
TEST_F(Laco, ScreenUpdatesOnTheCallersWidgetsAndQueries) {
    ASSERT_TRUE(BancoZepra::instance().ok());
    QStatusBar status;
    QLabel painel0(QStringLiteral("Quantidade de Etiquetas à Imprimir: 5"));
    QLabel painel1(QStringLiteral("Quantidade de Etiquetas Impressas : 0"));
    status.addWidget(&painel0);
    status.addPermanentWidget(&painel1);
    status.show();
    QProgressBar barra;
    barra.setMaximum(50);
    // Non-zero starting values show the loop resets the gauge: during the first label it reads
    // maximum 2 and value 0.
    barra.setValue(40);

    // Never opened by the test, yet active after the run, so the loop opens it.
    db::Query rastreio;
    rastreio.sql() << QStringLiteral("SELECT COUNT(*) N FROM ZEPRA_PCP.SEGUNDA_VIA");
    db::Query resumo;  // fails to reopen: ignored
    resumo.sql() << QStringLiteral("SELECT * FROM ZEPRA_PCP.TABELA_QUE_NAO_EXISTE");
    db::Query pallet;  // fails to reopen: the pallet message
    pallet.sql() << QStringLiteral("SELECT * FROM ZEPRA_PCP.PALLET_QUE_NAO_EXISTE");
    db::Query saldo;
    saldo.sql() << QStringLiteral(
        "SELECT 'A' CODIGO_PRODUTO FROM DUAL UNION ALL SELECT 'B' FROM DUAL UNION ALL SELECT 'C' FROM DUAL");
    saldo.open();
    // The current product is "B" before the run, and the check after the run finds the query
    // active and still on "B".
    saldo.next();  // on "B"

    TEtiqueta e;
    e.qtdEtiquetas = 2;
    e.BarraStatus = &status;
    e.BarraProgressao = &barra;
    e.Q_Rastreabilidade = &rastreio;
    e.Q_Resumo = &resumo;
    e.Q_BuscaPallet = &pallet;
    e.Q_SaldoProducao = &saldo;
    GeradorRoteiro g(e);
    QStringList vistos;
    // What the caller's screen shows while the first label prints.
    g.aoImprimir = [&](GeradorRoteiro&, bool) {
        // The widgets belong to the main thread, so the snapshot is taken there rather than on the
        // worker.
        app::Thread::synchronize([&] {
            vistos << status.currentMessage() << QString::number(barra.maximum()) << QString::number(barra.value())
                   << QString::number(painel0.isVisible()) << QString::number(painel1.isVisible());
        });
    };
    g.etiqueta.imprimeTesteira = true;
    g.rodar();
    // The hook fires for both layouts of both labels, so there are more than five entries. Only
    // the first call's five entries are compared.
    ASSERT_GE(vistos.size(), 5);
    EXPECT_EQ(vistos.mid(0, 5), QStringList({"Etiquetas : 1 de 2", "2", "0", "0", "0"}));
    EXPECT_EQ(status.currentMessage(), QStringLiteral("Etiquetas Impressas: 2 de 2"));
    EXPECT_EQ(barra.value(), 2);
    EXPECT_TRUE(rastreio.active());
    EXPECT_FALSE(resumo.active());
    ASSERT_TRUE(saldo.active());
    EXPECT_EQ(saldo.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString(), QStringLiteral("B"));
    const MensagemVista pal{QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20, true};
    // One pallet message per label: two labels give two identical messages, each with the values
    // 20 and true.
    EXPECT_EQ(g.mensagens, QList<MensagemVista>({pal, pal}));
    EXPECT_FALSE(g.fatalException());
}

TEST_F(Laco, BalanceQueryWithoutCurrentProductIsClosed) {
    ASSERT_TRUE(BancoZepra::instance().ok());
    db::Query saldo;
    // A null current product makes the loop close the query instead of reopening it, without a
    // fatal error.
    saldo.sql() << QStringLiteral("SELECT NULL CODIGO_PRODUTO FROM DUAL");
    saldo.open();
    TEtiqueta e;
    e.Q_SaldoProducao = &saldo;
    GeradorRoteiro g(e);
    g.rodar();
    EXPECT_FALSE(saldo.active());
    EXPECT_FALSE(g.fatalException());
}

TEST_F(Laco, StatusStartsWithTheCountAsGivenAndTheGaugeRunsToOne) {
    QStatusBar status;
    QProgressBar barra;
    TEtiqueta e;  // qtdEtiquetas 0
    e.BarraStatus = &status;
    e.BarraProgressao = &barra;
    e.imprimeTesteira = true;
    GeradorRoteiro g(e);
    QStringList vistos;
    // Only the primary layout takes a snapshot, so the single label yields exactly two entries.
    g.aoImprimir = [&](GeradorRoteiro&, bool secundario) {
        if (!secundario)
            app::Thread::synchronize([&] { vistos << status.currentMessage() << QString::number(barra.maximum()); });
    };
    g.rodar();
    // While printing, the status repeats the count as given (0), but the gauge maximum is 1. At
    // the end both read as one label.
    EXPECT_EQ(vistos, QStringList({"Etiquetas : 1 de 0", "1"}));
    EXPECT_EQ(barra.value(), 1);
    EXPECT_EQ(status.currentMessage(), QStringLiteral("Etiquetas Impressas: 1 de 1"));
}

// ---- printer lock ------------------------------------------------------------------------------

// Jobs that note in one shared log when their printing step starts; the first job's step waits
// (bounded) to give another job the chance to print meanwhile.
struct Registro {
    // Guards log and dentroA, which both jobs' worker threads and the main thread touch.
    std::mutex m;
    std::condition_variable cv;
    QStringList log;
    bool dentroA = false;
    // The note is added under the mutex, which is released before notify_all so woken waiters can
    // take it at once.
    void anotar(const QString& s) {
        {
            std::lock_guard l(m);
            log << s;
        }
        cv.notify_all();
    }
};

// A registered box counts as printed once the printer has its labels: here a network printer that
// takes the first box and then stops answering, so that the second box is cancelled with its reason
// and the operator told why. The boxes' labels go through the job's one connection.
TEST_F(Laco, RegisteredBoxCountsAsPrintedOnceThePrinterHasIt) {
    // Emulates a network printer whose status answers can be switched off. That drives the
    // "stopped before confirming" path.
    ztest::PrinterEmulator impressora;
    TEtiqueta e;
    e.qtdEtiquetas = 2;
    e.geraLoteEntrada = true;
    e.imprimeTesteira = true;
    e.portaImpressora = impressora.address();
    GeradorRoteiro g(e);
    g.aoImprimir = [&](GeradorRoteiro& r, bool secundario) {
        // Switched off just before box 2's primary layout is sent. The scripted steps still report
        // success, yet the loop cancels box 2 with reason "04-Falha na impressão" and skips the
        // wait.
        if (r.etiqueta.iteracaoEtiquetas == 2 && !secundario) impressora.setAnswersStatus(false);
        labels::EnviarPortaImpressora(QStringLiteral("^XA^FD%1 %2^FS^XZ").arg(r.etiqueta.numeroCaixa).arg(secundario ? 2 : 1),
                                      r.etiqueta.portaImpressora);
    };
    g.rodar();
    EXPECT_EQ(g.passos, (QStringList{"numero", "registrar 101 producao=1", "imprimir 0 101", "imprimir 1 101", "esperar",
                                     "numero", "registrar 102 producao=1", "imprimir 0 102", "imprimir 1 102",
                                     "cancelar 04-Falha na impressão"}));
    const QString parou = QStringLiteral("A impressora ") + impressora.address() +
                          QStringLiteral(" parou antes de confirmar o recebimento desta etiqueta.");
    ASSERT_EQ(g.mensagens.size(), 1);
    EXPECT_EQ(g.mensagens[0], (MensagemVista{parou, 20, true}));
    // Left false by the cancelled second box, though ImprimirLayout returned true for it.
    EXPECT_FALSE(g.etiquetaImpressa);
    // Both boxes' labels went over a single connection.
    EXPECT_EQ(impressora.connectionCount(), 1);
    // Each command "^XA^FD101 1^FS^XZ" is 17 characters plus "\r\n", i.e. 19 bytes. Four commands,
    // two per box, make 76 bytes.
    ASSERT_TRUE(impressora.waitForBytes(4 * 19));
    EXPECT_TRUE(impressora.received().startsWith("^XA^FD101 1^FS^XZ\r\n^XA^FD101 2^FS^XZ\r\n"));
}

// Round one: both jobs take the printer lock, so B cannot print until A's two labels are done.
// Round two: B uses the print queue and prints while A still holds the lock.
TEST_F(Laco, PrinterLockSerialisesJobsAndSpoolJobsDoNotWait) {
    for (const bool spool : {false, true}) {
        SCOPED_TRACE(spool ? "second job through the print queue" : "two jobs on the lock");
        Registro r;
        TEtiqueta ea;
        ea.imprimeTesteira = true;
        ea.qtdEtiquetas = 2;
        GeradorRoteiro a(ea);
        a.aoImprimir = [&](GeradorRoteiro& g, bool secundario) {
            // Only primary layouts are noted, so the log has one entry per label.
            if (secundario) return;
            r.anotar(QStringLiteral("A%1").arg(g.etiqueta.iteracaoEtiquetas));
            if (g.etiqueta.iteracaoEtiquetas != 1) return;
            // wait_for releases r.m while waiting, which lets B's anotar add "B1" and wake A.
            std::unique_lock l(r.m);
            r.dentroA = true;
            r.cv.notify_all();
            // Gives B the chance to print while A holds the lock: a spool job must come (10 s at most);
            // a job on the lock must not (1.5 s are waited for nothing).
            r.cv.wait_for(l, std::chrono::milliseconds(spool ? 10000 : 1500),
                          [&] { return r.log.contains(QStringLiteral("B1")); });
        };
        // B gets the same two printed labels as A. Only the spool flag differs.
        TEtiqueta eb = ea;
        eb.usaSpoolImpressora = spool;
        GeradorRoteiro b(eb);
        b.aoImprimir = [&](GeradorRoteiro& g, bool secundario) {
            if (!secundario) r.anotar(QStringLiteral("B%1").arg(g.etiqueta.iteracaoEtiquetas));
        };
        a.start();
        // The main thread keeps serving A's screen updates while it waits.
        ASSERT_TRUE(ztest::waitUntil([&] {
            std::lock_guard l(r.m);
            return r.dentroA;
        }));
        b.start();
        a.waitFor();
        b.waitFor();
        if (spool) {
            // B printed while A was inside its first label.
            EXPECT_EQ(r.log.indexOf(QStringLiteral("B1")), 1) << r.log.join(u' ').toStdString();
        } else {
            // On the lock, A waited the full 1.5 s for a B1 that could not come, then finished A2
            // before B began.
            EXPECT_EQ(r.log, QStringList({"A1", "A2", "B1", "B2"}));
        }
    }
    // Nobody holds the lock afterwards.
    ASSERT_TRUE(app::PrinterLock()->TryEnter());
    app::PrinterLock()->Leave();
}

TEST_F(Laco, PrinterLockIsReleasedAfterAJobEndsWithAnError) {
    TEtiqueta e;
    e.geraLoteEntrada = true;
    GeradorRoteiro a(e);
    a.abortarRegistroEm = 1;
    a.rodar();
    EXPECT_TRUE(a.fatalException());
    EXPECT_TRUE(a.processoTerminado());
    // A default job (one label, no printing) runs its steps after A's abort, which shows the lock
    // was released.
    GeradorRoteiro b(TEtiqueta{});
    b.rodar();
    EXPECT_EQ(b.passos, QStringList({"numero", "esperar"}));
    ASSERT_TRUE(app::PrinterLock()->TryEnter());
    app::PrinterLock()->Leave();
}

// ---- second copies -----------------------------------------------------------------------------

class SegundaVia : public ::testing::Test {
protected:
    // Resets box ids 6500 to 6599 in both tables, then inserts boxes SV1 and SV2 unmarked. Tests
    // that loop call it again per case.
    void SetUp() override {
        app::CreatePrinterLock();
        BancoZepra& b = BancoZepra::instance();
        ASSERT_TRUE(b.ok()) << b.erro().toStdString();
        b.script(QStringLiteral("DELETE FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA BETWEEN 6500 AND 6599;\n"
                                "DELETE FROM ZEPRA_PCP.SEGUNDA_VIA WHERE ID_LOTE_ENTRADA BETWEEN 6500 AND 6599;\n"
                                "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEGUNDA_VIA) "
                                "VALUES (6500, 'SV1', 0);\n"
                                "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEGUNDA_VIA) "
                                "VALUES (6501, 'SV2', 0);\n"));
    }
    // A one-label second-copy job for box SV1 (id 6500), with reason 3 and station TERM9.
    static TEtiqueta job() {
        TEtiqueta e;
        e.seta2ViaImpressa = true;
        e.imprimeTesteira = true;
        e.numeroCaixa = QStringLiteral("SV1");
        e.idLoteEntrada = 6500;
        e.idMotivoSegundaVia = 3;
        e.nomeTerminal = QStringLiteral("TERM9");
        return e;
    }
    static rtl::Variant marca(int id) {
        return valorSql(QStringLiteral("SELECT SEGUNDA_VIA FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = %1").arg(id));
    }
    // The statements of the job itself (the test's own reads left out).
    static QStringList doJob(Observador& obs) {
        QStringList s;
        for (const QString& sql : obs.enviados())
            if (!sql.startsWith(QStringLiteral("SELECT"))) s << sql;
        return s;
    }
    // Yields "count:reason:station". With no rows, MAX gives null, and Oracle's || treats null as
    // empty, giving "0::".
    static QString copias() {
        return valorSql(QStringLiteral("SELECT COUNT(*) || ':' || MAX(ID_MOTIVO_SEGUNDA_VIA) || ':' || MAX(ESTACAO) "
                                       "FROM ZEPRA_PCP.SEGUNDA_VIA WHERE ID_LOTE_ENTRADA = 6500"))
            .toString();
    }
};

// During the primary print, SV1 is already marked and its copy row exists, so both statements run
// before printing. SV2 stays unmarked because the update matches by box number.
TEST_F(SegundaVia, MarkedAndRecordedBeforePrinting) {
    GeradorRoteiro g(job());
    QStringList durante;
    g.aoImprimir = [&](GeradorRoteiro&, bool secundario) {
        if (!secundario) durante << marca(6500).toString() << copias();
    };
    // Created before the run, so it sees the job's statements in order.
    Observador obs;
    g.rodar();
    EXPECT_EQ(durante, QStringList({"1", "1:3:TERM9"}));
    EXPECT_EQ(marca(6500), rtl::Variant(1));
    EXPECT_EQ(marca(6501), rtl::Variant(0));
    EXPECT_EQ(g.passos, QStringList({"imprimir 0 SV1", "imprimir 1 SV1", "esperar"}));
    const QStringList sql = doJob(obs);
    ASSERT_EQ(sql.size(), 2);
    EXPECT_EQ(sql[0], QStringLiteral(" update /*PRG #8214*/ zepra_pcp.lote_entrada \n    set segunda_via = 1 \n"
                                     "  where numero_caixa = :numero_caixa "));
    EXPECT_EQ(sql[1], QStringLiteral(" INSERT INTO ZEPRA_PCP.SEGUNDA_VIA ( \n    ID_LOTE_ENTRADA, \n    "
                                     "ID_MOTIVO_SEGUNDA_VIA, \n    ESTACAO) \n VALUES ( \n    :ID_LOTE_ENTRADA,  \n"
                                     "    :ID_MOTIVO_SEGUNDA_VIA, \n    :ESTACAO )"));
}

// Only the primary is tried. A third statement sets the mark back to 0, while the copy row from
// the insert stays.
TEST_F(SegundaVia, FailedPrimaryResetsTheMarkAndKeepsTheCopyRow) {
    GeradorRoteiro g(job());
    g.falhaPrimaria = {1};
    Observador obs;
    g.rodar();
    EXPECT_EQ(g.passos, QStringList({"imprimir 0 SV1"}));
    EXPECT_EQ(marca(6500), rtl::Variant(0));
    EXPECT_EQ(copias(), QStringLiteral("1:3:TERM9"));
    const QStringList sql = doJob(obs);
    ASSERT_EQ(sql.size(), 3);
    EXPECT_EQ(sql[2], QStringLiteral(" update /*PRG #8214*/ zepra_pcp.lote_entrada \n    set segunda_via = 0 \n"
                                     "  where numero_caixa = :numero_caixa "));
}

TEST_F(SegundaVia, NullReasonEndsTheJobBeforePrinting) {
    TEtiqueta e = job();
    e.qtdEtiquetas = 2;
    // With a null reason the job ends with a fatal error on its first label. The mark is already
    // set to 1, no copy row exists, nothing prints and no message is shown.
    e.idMotivoSegundaVia = rtl::Variant::null();
    GeradorRoteiro g(e);
    g.rodar();
    EXPECT_TRUE(g.fatalException());
    EXPECT_TRUE(g.passos.isEmpty()) << g.passos.join(u',').toStdString();
    EXPECT_EQ(marca(6500), rtl::Variant(1));
    EXPECT_EQ(copias(), QStringLiteral("0::"));
    EXPECT_TRUE(g.mensagens.isEmpty());
    EXPECT_TRUE(g.processoTerminado());
}

// Only a validated box that is printed is marked; a failing secondary layout sets the mark back like a
// failing primary. The statements go to the job's database.
TEST_F(SegundaVia, MarksFollowValidationPrintingAndTheSecondaryLayout) {
    const QString marcar = QStringLiteral(" update /*PRG #8214*/ zepra_pcp.lote_entrada \n    set segunda_via = 1 \n"
                                          "  where numero_caixa = :numero_caixa ");
    const QString voltar = QStringLiteral(" update /*PRG #8214*/ zepra_pcp.lote_entrada \n    set segunda_via = 0 \n"
                                          "  where numero_caixa = :numero_caixa ");
    const QString registrar = QStringLiteral(" INSERT INTO ZEPRA_PCP.SEGUNDA_VIA ( ");
    struct Caso {
        const char* nome;
        std::function<void(TEtiqueta&)> job;
        std::function<void(GeradorRoteiro&)> roteiro;
        QStringList passos;
        // The insert is compared by its first line only. The loop below cuts each insert down to
        // that line.
        QStringList enviados;  // each statement, or its first line
        int marca;
        QString copias;
    };
    const Caso casos[] = {
        {"secondary layout failing", [](TEtiqueta&) {}, [](GeradorRoteiro& g) { g.falhaSecundaria = {1}; },
         {"imprimir 0 SV1", "imprimir 1 SV1"}, {marcar, registrar, voltar}, 0, "1:3:TERM9"},
        {"box failing validation", [](TEtiqueta& e) { e.validaTesteira = true; },
         [](GeradorRoteiro& g) { g.reprovar = {1}; }, {"validar SV1"}, {}, 0, "0::"},
        {"job that does not print", [](TEtiqueta& e) { e.imprimeTesteira = false; }, {}, {"esperar"}, {}, 0, "0::"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Restores the two boxes' rows before each case, since the previous case may have marked
        // SV1 or added a copy.
        SetUp();
        BancoDoJob banco;
        TEtiqueta e = job();
        e.dataBaseName = BancoDoJob::nome();
        c.job(e);
        GeradorRoteiro g(e);
        if (c.roteiro) c.roteiro(g);
        ObservadorBancos obs;
        g.rodar();
        EXPECT_FALSE(g.fatalException()) << g.fatalExceptionMessage().toStdString();
        EXPECT_EQ(g.passos, c.passos);
        // Only the statements sent through the job's named database are kept.
        QStringList enviados = obs.em(BancoDoJob::nome());
        for (QString& sql : enviados)
            if (sql.startsWith(registrar)) sql = registrar;
        EXPECT_EQ(enviados, c.enviados);
        EXPECT_EQ(marca(6500), rtl::Variant(c.marca));
        EXPECT_EQ(copias(), c.copias);
    }
}

// ---- constructor -------------------------------------------------------------------------------

TEST(CriarEtq, CopiesTheJobAndAppliesTheInternalLabelRule) {
    db::Query adicionais;
    TEtiqueta e;
    e.qtdEtiquetas = 7;
    e.Q_ParametrosAdicionais = &adicionais;
    e.atualizarQuantidadeEtiquetasInternasImpressas = true;
    e.etiquetaInterna = true;
    // A blank name is replaced by "data_base". The next construction shows a padded name is
    // trimmed.
    e.dataBaseName = QStringLiteral("   ");
    {
        // An internal job moves qtdEtiquetas (7) into quantidadeEtiquetasInternas and prints one
        // label. It keeps the additional-parameters query and the update flag.
        GeradorTeste interna(e, true);
        EXPECT_TRUE(interna.etiqueta.etiquetaInterna);
        EXPECT_EQ(interna.quantidadeEtiquetasInternas, 7);
        EXPECT_EQ(interna.etiqueta.qtdEtiquetas, 1);
        EXPECT_EQ(interna.etiqueta.Q_ParametrosAdicionais, &adicionais);
        EXPECT_TRUE(interna.etiqueta.atualizarQuantidadeEtiquetasInternasImpressas);
        EXPECT_EQ(interna.dataBaseNameThread, QStringLiteral("data_base"));
    }
    e.dataBaseName = QStringLiteral(" Banco2 ");
    // An external job clears etiquetaInterna and the internal-label fields even though the record
    // had them set, and keeps qtdEtiquetas at 7.
    GeradorTeste externa(e, false);
    EXPECT_FALSE(externa.etiqueta.etiquetaInterna);
    EXPECT_EQ(externa.quantidadeEtiquetasInternas, 0);
    EXPECT_EQ(externa.etiqueta.qtdEtiquetas, 7);
    EXPECT_EQ(externa.etiqueta.Q_ParametrosAdicionais, nullptr);
    EXPECT_FALSE(externa.etiqueta.atualizarQuantidadeEtiquetasInternasImpressas);
    EXPECT_EQ(externa.dataBaseNameThread, QStringLiteral("Banco2"));
    // The job is a copy: the caller's record is untouched.
    EXPECT_EQ(e.qtdEtiquetas, 7);
    // Constructed but never started, so the job has not ended.
    EXPECT_FALSE(externa.processoTerminado());
}

TEST(CriarEtq, RunningJobFreesItselfAfterUpdatingTheScreen) {
    ASSERT_TRUE(BancoZepra::instance().ok());
    QStatusBar status;
    QProgressBar barra;
    TEtiqueta e;
    e.qtdEtiquetas = 2;
    // "isento" keeps the box number, so no sequence value is drawn for the two labels.
    e.numeroCaixa = QStringLiteral("isento");
    e.BarraStatus = &status;
    e.BarraProgressao = &barra;
    // The job frees the slaughter lots nobody consumed when it is freed itself: the sign that it was.
    struct LoteVigiado : labels::TLoteAbate {
        explicit LoteVigiado(std::atomic<bool>& f) : liberado(f) {}
        ~LoteVigiado() override { liberado = true; }
        std::atomic<bool>& liberado;
    };
    std::atomic<bool> liberado{false};
    // Heap-allocated and never deleted by the test. Ownership passes to the job, and the lot's
    // destructor setting liberado is the only sign the job freed itself.
    e.listaLoteAbate = new labels::TListaLoteAbate{{QStringLiteral("1"), new LoteVigiado(liberado)}};
    ASSERT_EQ(app::Thread::activeCount(), 0);
    labels::TGeraEtiquetaTesteira::CriarEtq(e, false);
    // CriarEtq returns at once. The job's thread ends on its own, after which the status and gauge
    // are checked.
    EXPECT_TRUE(ztest::waitUntil([] { return app::Thread::activeCount() == 0; }, 10000));
    EXPECT_EQ(status.currentMessage(), QStringLiteral("Etiquetas Impressas: 2 de 2"));
    EXPECT_EQ(barra.value(), 2);
    EXPECT_TRUE(ztest::waitUntil([&] { return liberado.load(); }, 5000));
}

// What the library does before it unloads: jobs stop after their current label (the ones waiting for
// the printer lock print nothing) and no job body runs any more once EncerrarTodos returns.
TEST(CriarEtq, EncerrarTodosStopsEveryJobAfterItsCurrentLabel) {
    ASSERT_TRUE(BancoZepra::instance().ok());
    // Restarting the sequence at 1 makes every drawn number countable through NEXTVAL.
    labels::testing::reiniciarSequencia(QStringLiteral("ZEPRA_PCP.SQ_NUMERO_CAIXA"), 1);
    TEtiqueta e;
    e.qtdEtiquetas = 1000;  // each label waits 800 ms for the confirmation panel
    ASSERT_EQ(app::Thread::activeCount(), 0);
    // Three jobs of 1000 labels each. Only the printer lock orders them, so at most one is inside
    // a label when the stop comes.
    for (int i = 0; i < 3; ++i) labels::TGeraEtiquetaTesteira::CriarEtq(e, false);
    const auto proximoNumero = [] {
        return labels::testing::valorSql(QStringLiteral("SELECT ZEPRA_PCP.SQ_NUMERO_CAIXA.NEXTVAL FROM DUAL")).toInt();
    };
    // The first job has drawn its first box number.
    QThread::msleep(200);
    // Returns only after the jobs have stopped. The label in progress finishes, and jobs still
    // waiting for the printer lock print nothing.
    labels::TGeraEtiquetaTesteira::EncerrarTodos();
    const int depois = proximoNumero();
    // The test's own NEXTVAL also consumes a value, so 3 means at most two numbers were drawn
    // before it.
    EXPECT_LE(depois, 3) << "only the label in progress may have drawn a number";
    QThread::msleep(1000);
    // One second later, the next value follows the test's last one directly, so no job drew a
    // number after EncerrarTodos returned.
    EXPECT_EQ(proximoNumero(), depois + 1) << "a job went on after EncerrarTodos returned";
    EXPECT_TRUE(ztest::waitUntil([] { return app::Thread::activeCount() == 0; }, 10000));
}

}  // namespace
