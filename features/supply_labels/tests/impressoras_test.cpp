// The supply screen's runs to the printers it may be given: a spooler queue of a cupsd started here
// (one job for the run, a job the spooler aborts), a network printer emulated on loopback (one
// connection, a printer out of paper), and a FIFO printer that stops reading while Cancela is pressed.
#include "features/supply_labels/tests/supply_test_support.h"

#include "platform/app/thread.h"
#include "platform/print/tests/cupsd_harness.h"
#include "testing/printer_emulator.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QTest>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace supplytest;

namespace {

int contarZpl(const QByteArray& bytes) { return static_cast<int>(bytes.count("^XZ")); }

class Impressoras : public SupplyTest {
protected:
    static void SetUpTestSuite() {
        cupsd_ = new print::testing::Cupsd;
        iniciado_ = cupsd_->start(&porque_);
        if (!iniciado_) return;
        ouvinte_ = new print::testing::RawPrinterListener;
        QString erro;
        pronto_ = cupsd_->addRawQueue(QStringLiteral("ZEBRA_SUP"), QStringLiteral("socket://127.0.0.1:%1").arg(ouvinte_->port()), &erro) &&
                  cupsd_->addFailingQueue(QStringLiteral("ZEBRA_ABORTA"), 1, &erro);
        if (!pronto_) porque_ = erro;
    }
    static void TearDownTestSuite() {
        delete cupsd_;
        delete ouvinte_;
    }
    void SetUp() override {
        SupplyTest::SetUp();
        if (!iniciado_) GTEST_SKIP() << "cupsd cannot start on this machine: " << porque_.toStdString();
        ASSERT_TRUE(pronto_) << porque_.toStdString();
    }

    // Only "Material" checked, `quantidade` labels of a material (5004 of company 1, whose layout is a
    // template, unless told otherwise).
    void material(int quantidade, const QString& empresa = QString(), const QString& codigo = QStringLiteral("5004")) {
        abrirFormulario();
        if (!empresa.isEmpty()) ztest::typeText(form, QStringLiteral("EdEmpresa"), empresa);
        ztest::click(form, QStringLiteral("chNotaEntrada"));
        ztest::click(form, QStringLiteral("chMaterial"));
        ztest::typeText(form, QStringLiteral("EdMaterial"), codigo);
        form->ed_quantidade->setValue(quantidade);
    }
    // Only "Material" and the physical-check box checked: `quantidade` labels of material 5001 of
    // company 3 (a physical-check layout).
    void conferencia(int quantidade) {
        material(quantidade, QStringLiteral("3"), QStringLiteral("5001"));
        ztest::click(form, QStringLiteral("cbEtiquetaConferenciaFisica"));
        form->ed_quantidade->setValue(quantidade);
    }
    // One label of the run as a file port gets it (the text, then CR LF).
    QByteArray umaEtiqueta() {
        material(1);
        porta(work.filePath(QStringLiteral("uma.prn")));
        EXPECT_TRUE(executar().isEmpty());
        delete form;
        form = nullptr;
        return lerArquivo(work.filePath(QStringLiteral("uma.prn")));
    }
    QString impressas() const { return form->BarEtiquetasPanel1->text(); }

    static inline print::testing::Cupsd* cupsd_ = nullptr;
    static inline print::testing::RawPrinterListener* ouvinte_ = nullptr;
    static inline bool iniciado_ = false;
    static inline bool pronto_ = false;
    static inline QString porque_;
};

TEST_F(Impressoras, OsTrabalhosDoSpoolerNaCaixaDePortas) {
    abrirFormulario();
    const int i = form->ComboBox1->findText(QStringLiteral("cups:ZEBRA_SUP"));
    ASSERT_GE(i, 0);
    EXPECT_EQ(form->ComboBox1->itemData(i, Qt::ToolTipRole).toString(), QStringLiteral("Fila de impressão (CUPS) ZEBRA_SUP"));
    EXPECT_GE(form->ComboBox1->findText(QStringLiteral("cups:ZEBRA_ABORTA")), 0);
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("etiquetas_demo.prn"));  // the printer's port stays chosen
}

TEST_F(Impressoras, DuzentasEtiquetasPeloSpoolerSaoUmTrabalho) {
    QByteArray etiqueta = umaEtiqueta();
    ASSERT_TRUE(etiqueta.endsWith("\r\n"));
    etiqueta.chop(2);  // the spooler gets the text as the raw writer sends it
    const int antes = ouvinte_->received().size();
    const int ultimo = cupsd_->lastJobId(QStringLiteral("ZEBRA_SUP"));
    material(200);
    porta(QStringLiteral("cups:ZEBRA_SUP"));
    EXPECT_TRUE(executar().isEmpty());
    const QList<QByteArray> trabalhos = ouvinte_->waitForJobs(antes + 1);
    ASSERT_EQ(trabalhos.size(), antes + 1);
    EXPECT_EQ(trabalhos.last(), etiqueta.repeated(200));
    EXPECT_EQ(cupsd_->lastJobId(QStringLiteral("ZEBRA_SUP")), ultimo + 1);
    EXPECT_EQ(impressas(), QStringLiteral("Quantidade de Etiquetas Impressas : 200"));
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Processamento Concluído!"));
}

// The labels of a job the spooler aborts left without error: they move from the printed to the
// failed, and the end message says why and that they cannot be retried one by one.
TEST_F(Impressoras, TrabalhoQueOSpoolerAbortaEhDitoENaoConta) {
    material(5);
    porta(QStringLiteral("cups:ZEBRA_ABORTA"));
    const QStringList vistos = executar({QMessageBox::Ok});
    ASSERT_EQ(vistos.size(), 1);
    EXPECT_TRUE(perguntas.isEmpty());
    const int id = cupsd_->lastJobId(QStringLiteral("ZEBRA_ABORTA"));
    const QString inicio = QStringLiteral("Emissão concluída com falhas.\rEtiquetas impressas: 0\rEtiquetas com falha: 5\r\r"
                                          "Destas, 5 saíram sem erro e não foram impressas:\rO trabalho %1 da fila de "
                                          "impressão ZEBRA_ABORTA, com 5 etiqueta(s), foi abortado pelo spooler")
                               .arg(id);
    EXPECT_TRUE(vistos[0].startsWith(inicio)) << vistos[0].toStdString();
    EXPECT_TRUE(vistos[0].endsWith(QStringLiteral(". As etiquetas dele não foram impressas.\rFalhas percebidas depois do "
                                                  "envio não podem ser repetidas etiqueta por etiqueta: emita de novo as "
                                                  "que faltam.")))
        << vistos[0].toStdString();
    EXPECT_EQ(icones.value(0), QMessageBox::Warning);
    EXPECT_EQ(cupsd_->jobState(QStringLiteral("ZEBRA_ABORTA"), id), QStringLiteral("aborted"));
    EXPECT_EQ(impressas(), QStringLiteral("Quantidade de Etiquetas Impressas : 0"));
    EXPECT_EQ(form->BarEtiquetasPanel2->text(), QStringLiteral("Quantidade de Etiquetas com Falha: 5"));
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Processamento Concluído com Falhas!"));
    EXPECT_EQ(form->Gauge1->value(), 5);
}

TEST_F(Impressoras, ConferenciaFisicaPeloSpoolerEhUmTrabalho) {
    const int antes = ouvinte_->received().size();
    conferencia(3);
    porta(QStringLiteral("cups:ZEBRA_SUP"));
    EXPECT_TRUE(executar().isEmpty());
    // The jobs end one after the other; then the emission's run is closed: its job is sent and
    // followed until it printed.
    ASSERT_TRUE(ztest::waitUntil([] { return app::Thread::activeCount() == 0; }, 30000));
    const QList<QByteArray> trabalhos = ouvinte_->waitForJobs(antes + 1);
    ASSERT_EQ(trabalhos.size(), antes + 1);
    EXPECT_EQ(contarZpl(trabalhos.last()), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(impressas(), QStringLiteral("Quantidade de Etiquetas Impressas : 3"));
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Processamento Concluído!"));
}

// A physical-check emission whose one spooler job is aborted: its labels had left one by one
// without error; at the end they count as failed, and the operator is told why.
TEST_F(Impressoras, ConferenciaFisicaComTrabalhoAbortadoContaFalhas) {
    conferencia(2);
    porta(QStringLiteral("cups:ZEBRA_ABORTA"));
    const int ultimo = cupsd_->lastJobId(QStringLiteral("ZEBRA_ABORTA"));
    const QStringList vistos = executar({QMessageBox::Ok});
    ASSERT_TRUE(ztest::waitUntil([] { return app::Thread::activeCount() == 0; }, 30000));
    const int id = cupsd_->lastJobId(QStringLiteral("ZEBRA_ABORTA"));
    EXPECT_GT(id, ultimo);
    ASSERT_EQ(vistos.size(), 1);  // one job, with both labels
    EXPECT_TRUE(vistos[0].startsWith(QStringLiteral("Emissão concluída com falhas.\rEtiquetas impressas: 0\rEtiquetas com "
                                                     "falha: 2\r\rDestas, 2 saíram sem erro e não foram impressas:\rO "
                                                     "trabalho %1 da fila de impressão ZEBRA_ABORTA, com 2 etiqueta(s), "
                                                     "foi abortado pelo spooler")
                                          .arg(id)))
        << vistos[0].toStdString();
    EXPECT_EQ(impressas(), QStringLiteral("Quantidade de Etiquetas Impressas : 0"));
    EXPECT_EQ(form->BarEtiquetasPanel2->text(), QStringLiteral("Quantidade de Etiquetas com Falha: 2"));
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Processamento Concluído com Falhas!"));
}

// ---- network printers, stalled printers --------------------------------------------------------

TEST_F(Impressoras, UmaExecucaoNumaConexaoDaImpressoraDeRede) {
    const QByteArray etiqueta = umaEtiqueta();
    ztest::PrinterEmulator impressora;
    material(100);
    porta(QStringLiteral("tcp://") + impressora.address());
    EXPECT_TRUE(executar().isEmpty());
    ASSERT_TRUE(impressora.waitForBytes(etiqueta.size() * 100));
    EXPECT_EQ(impressora.connectionCount(), 1);
    EXPECT_EQ(impressora.received(), etiqueta.repeated(100));
    EXPECT_EQ(impressas(), QStringLiteral("Quantidade de Etiquetas Impressas : 100"));
}

// A field layout (company 2) to a network printer: each label's lines, whole, on the one connection.
TEST_F(Impressoras, EtiquetasDeCamposNaImpressoraDeRede) {
    material(3, QStringLiteral("2"), QStringLiteral("5002"));
    porta(work.filePath(QStringLiteral("campos.txt")));
    EXPECT_TRUE(executar().isEmpty());
    const QByteArray esperado = lerArquivo(work.filePath(QStringLiteral("campos.txt")));
    ASSERT_TRUE(esperado.startsWith("MATERIAL   005002"));
    delete form;
    form = nullptr;

    ztest::PrinterEmulator impressora;
    material(3, QStringLiteral("2"), QStringLiteral("5002"));
    porta(impressora.address());
    EXPECT_TRUE(executar().isEmpty());
    ASSERT_TRUE(impressora.waitForBytes(esperado.size()));
    EXPECT_EQ(impressora.connections(), QList<QByteArray>{esperado});
}

TEST_F(Impressoras, ImpressoraSemPapelRecusaCadaEtiquetaAntesDeEnviar) {
    ztest::PrinterEmulator impressora;
    impressora.setStatus({.paperOut = true});
    material(2);
    porta(impressora.address());
    const QStringList vistos =
        executar({QMessageBox::Ok}, {{QStringLiteral("B_Pular"), false, {}}, {QStringLiteral("B_Pular"), false, {}}});
    const QString motivo = QStringLiteral("Erro ao Imprimir Etiqueta\rNão foi possível enviar a etiqueta para a porta:\r") +
                           impressora.address() + QStringLiteral("\rA impressora ") + impressora.address() +
                           QStringLiteral(" não está pronta: sem papel. A etiqueta não foi enviada.\r\rEtiqueta %1 de 2 "
                                          "(material 5004): repetir, pular para a próxima ou parar a emissão?");
    EXPECT_EQ(perguntas, (QStringList{motivo.arg(1), motivo.arg(2)}));
    EXPECT_EQ(vistos, QStringList{QStringLiteral("Emissão concluída com falhas.\rEtiquetas impressas: 0\rEtiquetas com falha: 2")});
    EXPECT_EQ(impressora.receivedCount(), 0);
    EXPECT_EQ(impressora.statusQueries(), 2);
}

TEST_F(Impressoras, CancelaChegaAUmaEscritaQueEspera) {
    // A label larger than a pipe holds, to a FIFO printer that never reads: only Cancela ends the wait.
    script(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP SET LAYOUT_ETIQUETA = '^XA^FD' || RPAD('X', 32767, 'X') || "
                          "RPAD('X', 32767, 'X') || RPAD('X', 32767, 'X') || '^FS^XZ' WHERE ID_LAYOUT_EXP = 1"));
    const QString fifo = work.filePath(QStringLiteral("parada.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int leitor = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(leitor, 0);
    material(3);
    porta(fifo);
    ztest::answerMessageBox(QMessageBox::Yes);
    ztest::click(form, QStringLiteral("b_executa"));
    ASSERT_TRUE(ztest::waitUntil([this] { return form->workerRunning(); }));
    QTest::qWait(300);  // the first label fills the pipe and waits
    ASSERT_TRUE(form->workerRunning());
    ztest::click(form, QStringLiteral("B_Cancela"));
    EXPECT_TRUE(ztest::waitUntil([this] { return !form->workerRunning(); }, 3000));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Processo Cancelado"));
    EXPECT_EQ(impressas(), QStringLiteral("Quantidade de Etiquetas Impressas : 0"));
    ::close(leitor);
}

}  // namespace
