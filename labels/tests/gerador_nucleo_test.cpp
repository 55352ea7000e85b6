// The generator without widgets (a QCoreApplication only): the running totals of an order item against
// the sums over its boxes through random registrations, cancellations and other writers; one hand-over
// to the main thread per label; a job whose message waits for the operator lets other jobs print; a
// box number that cannot be made stops the job; registered boxes of a template on one printer
// connection; and boxes registered by a process killed at random
// instants.

#include "labels/tela_etiqueta.h"
#include "labels/tests/validacao_support.h"
#include "platform/app/fix_critical_section.h"
#include "platform/app/thread.h"
#include "platform/core/exceptions.h"
#include "platform/db/db.h"
#include "testing/printer_emulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <tuple>

namespace labels::testing {
namespace {

QList<QList<rtl::Variant>> linhas(const QString& texto) {
    db::Query q;
    q.sql() << texto;
    q.open();
    QList<QList<rtl::Variant>> r;
    for (; !q.eof(); q.next()) {
        QList<rtl::Variant> l;
        for (int i = 0; i < q.fieldCount(); ++i) l << q.field(i).value();
        r << l;
    }
    return r;
}

double numero(const QString& texto) {
    const auto r = linhas(texto);
    return r.isEmpty() || r[0][0].isNull() ? 0 : r[0][0].toDouble();
}

// Boxes and weight in thousandths per (order, item, product), as the running totals hold them and as the
// lot entries add up to (groups whose boxes are all gone count as none).
using Totais = std::map<std::tuple<qint64, qint64, qint64>, std::pair<qint64, qint64>>;

Totais totaisMantidos() {
    Totais t;
    for (const auto& l : linhas(QStringLiteral("SELECT ID_TABELA_PCP, ID_ITEM_TABELA_PCP, SEQUENCIAL_PRODUTO, CAIXAS, "
                                               "PESO_MILESIMOS FROM ZEPRA_PCP.LOTE_ENTRADA_TOTAL_ITEM WHERE CAIXAS <> 0 "
                                               "OR PESO_MILESIMOS <> 0")))
        t[{l[0].toInt64(), l[1].toInt64(), l[2].toInt64()}] = {l[3].toInt64(), l[4].toInt64()};
    return t;
}

Totais totaisSomados() {
    Totais t;
    for (const auto& l :
         linhas(QStringLiteral("SELECT ID_TABELA_PCP, ID_ITEM_TABELA_PCP, SEQUENCIAL_PRODUTO, COUNT(1), "
                               "NVL(SUM(ROUND(PESO * 1000)), 0) FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP IS NOT NULL "
                               "AND ID_ITEM_TABELA_PCP IS NOT NULL AND SEQUENCIAL_PRODUTO IS NOT NULL "
                               "GROUP BY ID_TABELA_PCP, ID_ITEM_TABELA_PCP, SEQUENCIAL_PRODUTO")))
        t[{l[0].toInt64(), l[1].toInt64(), l[2].toInt64()}] = {l[3].toInt64(), l[4].toInt64()};
    return t;
}

class Nucleo : public ValidacaoTest {
protected:
    void SetUp() override {
        ValidacaoTest::SetUp();
        app::CreatePrinterLock();
        // A second item of the order for the same product, and a third of another product.
        sql(QStringLiteral(
            "DELETE FROM ZEPRA_PCP.LOTE_ENTRADA_TOTAL_ITEM;"
            "INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_UNIDADE_MEDIDA, "
            "CODIGO_ALMOXARIFADO, ID_GRUPO) VALUES (11, 'PRD11', 'PALETA', 'KG', 1, 100);"
            "INSERT INTO ZEPRA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, SITUACAO, "
            "QUANTIDADE_PRODUZIR, QUANTIDADE_PRODUZIDA, TOLERANCIA) VALUES (601, 500, 10, 'A', 100, 0, 0);"
            "INSERT INTO ZEPRA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, SITUACAO, "
            "QUANTIDADE_PRODUZIR, QUANTIDADE_PRODUZIDA, TOLERANCIA) VALUES (602, 500, 11, 'A', 100, 0, 0);"));
    }
};

TEST_F(Nucleo, RunningTotalsEqualTheSumsThroughRandomRegistrationsCancellationsAndOtherWriters) {
    struct Item {
        int id;
        int produto;
        const char* codigo;
    };
    const Item itens[] = {{600, 10, "PRD10"}, {601, 10, "PRD10"}, {602, 11, "PRD11"}};
    std::mt19937 sorte(20261215);
    auto ate = [&](int n) { return static_cast<int>(sorte() % static_cast<unsigned>(n)); };
    auto peso = [&] { return (1000 + ate(40000)) / 1000.0; };  // kg with three decimals
    QList<double> registradas;                                 // lot entries of the generator
    int proprio = 900000;                                      // keys of the other writer
    int decisoes = 0, fechados = 0;

    for (int passo = 0; passo < 400; ++passo) {
        SCOPED_TRACE(passo);
        const Item& item = itens[ate(3)];
        const int op = ate(100);
        if (op < 40) {
            // The generator registers a box.
            TEtiqueta e = caixa();
            e.geraLoteEntrada = true;
            e.idItemTabelaPcp = item.id;
            e.sequencialProduto = item.produto;
            e.codigoProduto = QString::fromUtf8(item.codigo);
            e.numeroCaixa = QStringLiteral("N%1").arg(passo);
            e.pesoLiquido = peso();
            GeradorTeste g(e);
            g.validouEtq = true;
            g.RegistrarLoteEntrada();
            ASSERT_TRUE(g.mensagens.isEmpty()) << g.mensagens[0].texto.toStdString();
            registradas << g.etiqueta.idLoteEntradaGerado.toDouble();
        } else if (op < 60 && !registradas.isEmpty()) {
            // The generator cancels one of its boxes.
            TEtiqueta e = caixa();
            e.geraLoteEntrada = true;
            e.idLoteEntradaGerado = registradas.takeAt(ate(static_cast<int>(registradas.size())));
            GeradorTeste(e).CancelarLoteEntrada(QStringLiteral("04-Falha na impressão"));
        } else if (op < 70) {
            // Another writer: a box of its own, now and then without weight or without item.
            const QString pesoSql = ate(5) == 0 ? QStringLiteral("NULL") : QString::number(peso(), 'f', 3);
            const QString itemSql = ate(6) == 0 ? QStringLiteral("NULL") : QString::number(item.id);
            sql(QStringLiteral("INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                               "PESO, ID_TABELA_PCP, ID_ITEM_TABELA_PCP) VALUES (%1, 'O%1', %2, %3, 500, %4);")
                    .arg(++proprio)
                    .arg(item.produto)
                    .arg(pesoSql, itemSql));
        } else if (op < 80) {
            // Another writer changes a weight, or moves a box to another item or product.
            const int alvo = ate(3);
            const QString conjunto = alvo == 0   ? QStringLiteral("PESO = %1").arg(peso(), 0, 'f', 3)
                                     : alvo == 1 ? QStringLiteral("ID_ITEM_TABELA_PCP = %1").arg(item.id)
                                                 : QStringLiteral("SEQUENCIAL_PRODUTO = %1").arg(item.produto);
            sql(QStringLiteral("UPDATE ZEPRA_PCP.LOTE_ENTRADA SET %1 WHERE ID_LOTE_ENTRADA = (SELECT MIN(ID_LOTE_ENTRADA) "
                               "FROM ZEPRA_PCP.LOTE_ENTRADA WHERE MOD(ID_LOTE_ENTRADA, 7) = %2);")
                    .arg(conjunto)
                    .arg(ate(7)));
        } else if (op < 85) {
            // Another writer deletes a box outright.
            sql(QStringLiteral("DELETE FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = (SELECT MAX(ID_LOTE_ENTRADA) "
                               "FROM ZEPRA_PCP.LOTE_ENTRADA WHERE MOD(ID_LOTE_ENTRADA, 5) = %1);")
                    .arg(ate(5)));
        } else {
            // The planned-quantity check of a next box, against a plan near what the item holds: it
            // closes the item exactly when the boxes' exact sum plus this box is above the plan.
            const double caixas = numero(QStringLiteral("SELECT COUNT(1) FROM ZEPRA_PCP.LOTE_ENTRADA WHERE "
                                                        "ID_TABELA_PCP = 500 AND ID_ITEM_TABELA_PCP = %1 AND "
                                                        "SEQUENCIAL_PRODUTO = %2")
                                             .arg(item.id)
                                             .arg(item.produto));
            const qint64 milesimos = static_cast<qint64>(numero(
                QStringLiteral("SELECT NVL(SUM(ROUND(PESO * 1000)), 0) FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = 500 "
                               "AND ID_ITEM_TABELA_PCP = %1 AND SEQUENCIAL_PRODUTO = %2")
                    .arg(item.id)
                    .arg(item.produto)));
            const qint64 desta = 1000 + ate(40000);
            const qint64 plano = milesimos + desta + (ate(3) - 1) * ate(2000);  // below, at or above
            sql(QStringLiteral("UPDATE ZEPRA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'A', TOLERANCIA = 0, QUANTIDADE_PRODUZIR = "
                               "%1 WHERE ID_ITEM_TABELA_PCP = %2;")
                    .arg(QString::number(plano / 1000.0, 'f', 3))
                    .arg(item.id));
            TEtiqueta e = caixa();
            e.OrdemProducaoGenerica = true;
            e.idItemTabelaPcp = item.id;
            e.sequencialProduto = item.produto;
            e.codigoProduto = QString::fromUtf8(item.codigo);
            e.pesoLiquido = desta / 1000.0L;
            GeradorTeste g(e);
            g.validar();
            const bool fechou =
                linhas(QStringLiteral("SELECT SITUACAO FROM ZEPRA_PCP.ITEM_TABELA_PCP WHERE ID_ITEM_TABELA_PCP = %1").arg(item.id))[0][0]
                    .toString() == QStringLiteral("C");
            EXPECT_EQ(fechou, caixas > 0 && milesimos + desta > plano) << milesimos << " + " << desta << " / " << plano;
            ++decisoes;
            fechados += fechou ? 1 : 0;
            sql(QStringLiteral("UPDATE ZEPRA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'A' WHERE ID_ITEM_TABELA_PCP = %1;").arg(item.id));
        }
        ASSERT_EQ(totaisMantidos(), totaisSomados());
    }
    // The history did reach both outcomes of the check.
    EXPECT_GT(decisoes, 20);
    EXPECT_GT(fechados, 0);
    EXPECT_LT(fechados, decisoes);
}

// A screen that notes what it is asked, on which thread; the widgets it is handed are never touched.
class TelaAnotada : public TTelaEtiqueta {
public:
    TelaAnotada() { DefinirTelaEtiqueta(this); }
    ~TelaAnotada() override { DefinirTelaEtiqueta(nullptr); }
    void IniciarStatus(QStatusBar*, const QString& texto) override { anotar(QStringLiteral("status0 ") + texto); }
    void MostrarStatus(QStatusBar*, const QString& texto) override { anotar(QStringLiteral("status ") + texto); }
    void IniciarProgresso(QProgressBar*, int maximo) override { anotar(QStringLiteral("gauge0 %1").arg(maximo)); }
    void AvancarProgresso(QProgressBar*) override { anotar(QStringLiteral("gauge+")); }
    void MostrarPainel(QWidget*, bool visivel) override { anotar(visivel ? QStringLiteral("panel") : QStringLiteral("nopanel")); }
    void MostrarMensagem(const QString& texto, int, bool) override { anotar(QStringLiteral("msg ") + texto); }
    QStringList anotados;
    bool foraDoPrincipal = false;

private:
    void anotar(const QString& s) {
        foraDoPrincipal |= QThread::currentThread() != QCoreApplication::instance()->thread();
        anotados << s;
    }
};

// A job of plain labels: no validation, registration nor printing; box numbers supplied ("ISENTO").
struct Rotulos : TGeraEtiquetaTesteira {
    explicit Rotulos(const TEtiqueta& e) : TGeraEtiquetaTesteira(e, false) {}
    void EsperarConfirmaPesagem() override {}
    void rodar() {
        start();
        waitFor();
    }
};

TEST_F(Nucleo, EachLabelGoesToTheScreenInOneHandOver) {
    // Addresses only: the screen above never touches them.
    int gauge = 0, status = 0, painel = 0;
    struct Caso {
        const char* nome;
        bool widgets;
        bool painel;
        long long handOvers;  // for 4 labels
    } casos[] = {
        {"gauge and status bar", true, false, 1 + 4},
        {"and the weighing panel, hidden after its wait", true, true, 1 + 4 * 2},
        {"nothing to update", false, false, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TelaAnotada tela;
        TEtiqueta e;
        e.qtdEtiquetas = 4;
        e.numeroCaixa = QStringLiteral("ISENTO");
        if (c.widgets) {
            e.BarraProgressao = reinterpret_cast<QProgressBar*>(&gauge);
            e.BarraStatus = reinterpret_cast<QStatusBar*>(&status);
        }
        if (c.painel) e.pnlConfirmaPesagem = reinterpret_cast<QWidget*>(&painel);
        Rotulos job(e);
        const long long antes = app::Thread::handOvers();
        job.rodar();
        EXPECT_FALSE(job.fatalException()) << job.fatalExceptionMessage().toStdString();
        EXPECT_EQ(app::Thread::handOvers() - antes, c.handOvers);
        EXPECT_FALSE(tela.foraDoPrincipal);
        QStringList esperados;
        if (c.widgets) esperados << QStringLiteral("status0 Etiquetas : 1 de 4") << QStringLiteral("gauge0 4");
        for (int i = 1; i <= 4 && c.widgets; ++i) {
            esperados << QStringLiteral("gauge+") << QStringLiteral("status Etiquetas Impressas: %1 de 4").arg(i);
            if (c.painel) esperados << QStringLiteral("panel") << QStringLiteral("nopanel");
        }
        EXPECT_EQ(tela.anotados, esperados);
    }
}

// A job whose first label shows a message that the operator leaves open until `liberar`.
struct Pendente : TGeraEtiquetaTesteira {
    explicit Pendente(const TEtiqueta& e)
        : TGeraEtiquetaTesteira(e, false, [this](const std::function<void()>&) {
              std::unique_lock l(m);
              aberta = true;
              cv.notify_all();
              cv.wait(l, [this] { return liberada; });
          }) {}
    QString GerarNumeroCaixa() override { return QStringLiteral("1"); }
    void ValidarTesteira() override {
        validouEtq = false;
        Mensagem(QStringLiteral("Item em Pausa!"), 35, true);
    }
    void EsperarConfirmaPesagem() override {}
    void liberar() {
        std::lock_guard l(m);
        liberada = true;
        cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    bool aberta = false;
    bool liberada = false;
};

TEST_F(Nucleo, AJobsMessageWaitingForTheOperatorDoesNotHoldThePrinterLock) {
    TEtiqueta ea;
    ea.validaTesteira = true;
    ea.qtdEtiquetas = 2;
    Pendente a(ea);
    a.start();
    {
        std::unique_lock l(a.m);
        ASSERT_TRUE(a.cv.wait_for(l, std::chrono::seconds(10), [&] { return a.aberta; }));
    }
    // Another job on the printer lock runs to its end while the message is open.
    TEtiqueta eb;
    eb.numeroCaixa = QStringLiteral("ISENTO");
    Rotulos b(eb);
    b.start();
    QElapsedTimer relogio;
    relogio.start();
    while (!b.finished() && relogio.elapsed() < 10000) QThread::msleep(5);
    EXPECT_TRUE(b.finished()) << "the other job waited for the operator's click";
    a.liberar();
    a.waitFor();
    b.waitFor();
    EXPECT_TRUE(a.processoTerminado());
    // The lock is free afterwards: the job took it back after the message and let it go at its end.
    ASSERT_TRUE(app::PrinterLock()->TryEnter());
    app::PrinterLock()->Leave();
}

TEST_F(Nucleo, ABoxNumberThatCannotBeMadeStopsTheJobBeforeAnythingElse) {
    // Line 1 prints its factory code after the number, and it has none.
    sql(QStringLiteral("INSERT INTO ZEPRA_PCP.PARAMETRO_NUMERO_ETIQUETA (CODIGO_EMPRESA, FORMATO_NUMERO_CAIXA, "
                       "IMPRIME_EMPRESA) VALUES (1, NULL, 1);"));
    QTemporaryDir dir;
    TEtiqueta e = caixa();
    e.idLinhaProducao = 1;
    e.qtdEtiquetas = 3;
    e.geraLoteEntrada = true;
    e.imprimeTesteira = true;
    e.idLayoutImpressao = 4;
    e.portaImpressora = dir.filePath(QStringLiteral("porta.prn"));
    GeradorTeste g(e);
    g.start();
    g.waitFor();
    sql(QStringLiteral("DELETE FROM ZEPRA_PCP.PARAMETRO_NUMERO_ETIQUETA;"));
    EXPECT_TRUE(g.fatalException());
    EXPECT_EQ(g.etiqueta.iteracaoEtiquetas, 1);
    EXPECT_EQ(g.mensagens, QList<MensagemVista>({{QStringLiteral("Não foi possível gerar o número da caixa!\r"
                                                                 "O Código de Fábrica (\"\") da Linha de Produção 1 não é "
                                                                 "um número."),
                                                  20, true}}));
    EXPECT_EQ(numero(QStringLiteral("SELECT COUNT(1) FROM ZEPRA_PCP.LOTE_ENTRADA")), 0);
    EXPECT_FALSE(QFileInfo::exists(e.portaImpressora));
    ASSERT_TRUE(app::PrinterLock()->TryEnter());
    app::PrinterLock()->Leave();
}

// Registered boxes printed from the job's one template on a network printer: every box's label leaves
// through the job's one connection, in order, each box counted only once the printer has its label,
// and the running total holds every box.
TEST_F(Nucleo, RegisteredBoxesOfATemplateLeaveOnTheJobsOneConnection) {
    sql(QStringLiteral(
        "DELETE FROM ZEPRA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 9100;"
        "INSERT INTO ZEPRA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, ATIVO, NOVO_LAYOUT, LAYOUT_ETIQUETA) VALUES "
        "(9100, 'caixa', 'SELECT :NUMERO_CAIXA NUMERO_CAIXA FROM DUAL', 1, 1, '^XA^FD<<NUMERO_CAIXA>>^FS^XZ');"));
    ztest::PrinterEmulator impressora;
    TEtiqueta e = caixa();
    e.OrdemProducaoGenerica = true;
    e.qtdEtiquetas = 3;
    e.geraLoteEntrada = true;
    e.imprimeTesteira = true;
    e.idLayoutImpressao = 9100;
    e.idLinhaProducao = 1;
    e.idParametroLote = 1;
    e.portaImpressora = impressora.address();
    struct Caixas : GeradorTeste {
        using GeradorTeste::GeradorTeste;
        void EsperarConfirmaPesagem() override { confirmadas << etiqueta.numeroCaixa; }
        QStringList confirmadas;
    } g(e);
    g.start();
    g.waitFor();
    EXPECT_FALSE(g.fatalException()) << g.fatalExceptionMessage().toStdString();
    EXPECT_TRUE(g.mensagens.isEmpty());
    ASSERT_EQ(g.confirmadas.size(), 3);
    QByteArray esperado;
    for (const QString& n : g.confirmadas) esperado += "^XA^FD" + n.toUtf8() + "^FS^XZ\r\n";
    ASSERT_TRUE(impressora.waitForBytes(esperado.size()));
    EXPECT_EQ(impressora.received(), esperado);
    EXPECT_EQ(impressora.connectionCount(), 1);
    EXPECT_EQ(numero(QStringLiteral("SELECT COUNT(1) FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_ITEM_TABELA_PCP = 600")), 3);
    EXPECT_EQ(totaisMantidos(), totaisSomados());
}

// ---- a process killed while it registers boxes -----------------------------------------------------

// The database file checked beside the engine.
QString integridade(const QString& caminho) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(caminho.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    QString r = sqlite3_step(s) == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)))
                                              : QStringLiteral("no answer");
    sqlite3_finalize(s);
    sqlite3_close(db);
    return r;
}

TEST_F(Nucleo, BoxesOfAProcessKilledAtRandomInstantsAreNumberedOnceWithTheirLotRowsWhole) {
    const QString driver = qEnvironmentVariable("ZEPRA_BUILD_DIR") + QStringLiteral("/tests/labels_caixas_driver");
    ASSERT_TRUE(QFileInfo::exists(driver)) << driver.toStdString();
    sql(QStringLiteral(
        "UPDATE ZEPRA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 1000000000 WHERE ID_ITEM_TABELA_PCP = 600;"
        "DELETE FROM ZEPRA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 9100;"
        "INSERT INTO ZEPRA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, ATIVO, NOVO_LAYOUT, LAYOUT_ETIQUETA) VALUES "
        "(9100, 'caixa', 'SELECT :NUMERO_CAIXA NUMERO_CAIXA, :PESO_LIQUIDO PESO FROM DUAL', 1, 1, "
        "'^XA^FD<<NUMERO_CAIXA>> <<PESO>>^FS^XZ');"));
    QTemporaryDir dir;
    const QString porta = dir.filePath(QStringLiteral("zebra.prn"));
    const QString banco = BancoZepra::instance().caminho();
    std::mt19937 sorte(7);
    QStringList impressas;  // every box a driver reported done
    auto rodar = [&](int caixas, int matarApos) {
        QProcess p;
        p.setProgram(driver);
        p.setArguments({banco, porta, QStringLiteral("600"), QString::number(caixas)});
        p.start();
        EXPECT_TRUE(p.waitForStarted(10000));
        QByteArray saida;
        QElapsedTimer relogio;
        relogio.start();
        while (relogio.elapsed() < 60000) {
            p.waitForReadyRead(50);
            saida += p.readAllStandardOutput();
            if (matarApos > 0 && saida.count('\n') >= matarApos) {
                // Somewhere inside the next box.
                QThread::usleep(sorte() % 3000);
                ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
                break;
            }
            if (p.state() == QProcess::NotRunning) break;
        }
        p.waitForFinished(10000);
        saida += p.readAllStandardOutput();
        for (const QByteArray& linha : saida.split('\n'))
            if (linha.startsWith("caixa ")) impressas << QString::fromUtf8(linha.split(' ').value(1));
        if (matarApos == 0) {
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        }
    };
    const auto conferir = [&] {
        EXPECT_EQ(integridade(banco), QStringLiteral("ok"));
        // Every lot row of the item is whole (what the job sends) and numbered, each number once.
        EXPECT_EQ(numero(QStringLiteral("SELECT COUNT(1) FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_ITEM_TABELA_PCP = 600 AND NOT "
                                        "(NUMERO_CAIXA IS NOT NULL AND ABS(PESO - 18.35) < 0.0001 AND QUANTIDADE = 4 AND ID_TABELA_PCP = 500 "
                                        "AND SEQUENCIAL_PRODUTO = 10 AND ID_PARAMETRO_LOTE = 1 AND NOME_TERMINAL = 'CAIXAS' "
                                        "AND TARA_TOTAL = 0.75 AND PRODUCAO = 1 AND DATA_VALIDADE IS NOT NULL)")),
                  0);
        EXPECT_EQ(numero(QStringLiteral("SELECT COUNT(1) - COUNT(DISTINCT NUMERO_CAIXA) FROM ZEPRA_PCP.LOTE_ENTRADA")), 0);
        // A box reported printed is registered.
        const auto registradas = linhas(QStringLiteral("SELECT NUMERO_CAIXA FROM ZEPRA_PCP.LOTE_ENTRADA"));
        QSet<QString> numeros;
        for (const auto& l : registradas) numeros << l[0].toString();
        for (const QString& n : impressas) EXPECT_TRUE(numeros.contains(n)) << n.toStdString();
        EXPECT_EQ(totaisMantidos(), totaisSomados());
    };
    for (int rodada = 0; rodada < 4; ++rodada) {
        SCOPED_TRACE(rodada);
        rodar(1000000, 1 + static_cast<int>(sorte() % 25));
        conferir();
    }
    // The database goes on after the kills: a run to its end, no number given twice.
    rodar(15, 0);
    conferir();
    EXPECT_EQ(QSet<QString>(impressas.begin(), impressas.end()).size(), impressas.size());
    EXPECT_GE(impressas.size(), 4 + 15);
}

}  // namespace
}  // namespace labels::testing

int main(int argc, char** argv) {
    // No QApplication: the generator and its steps need Qt Core only.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
