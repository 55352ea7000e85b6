// The print run that every label leaves through, against real targets: a network printer emulated on
// loopback (status flags, drops, stalls), regular files, FIFOs whose reader goes away or stops, and a
// private cupsd whose queues print to listeners of this process or fail their jobs.

#include "labels/gerador_etiqueta_base.h"
#include "labels/saida_execucao.h"
#include "labels/saida_impressora.h"
#include "labels/tests/labels_test_support.h"
#include "platform/print/tests/cupsd_harness.h"
#include "testing/printer_emulator.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using labels::EFalhaSaida;
using labels::EnviarPortaImpressora;
using labels::EscopoImpressao;
using labels::ExecucaoImpressao;
using labels::ResumoSaida;
using labels::SituacaoEtiqueta;
using labels::testing::lerArquivo;
using labels::testing::gravarArquivo;

zepra::PrinterTimeouts limitesCurtos() {
    zepra::PrinterTimeouts l;
    l.connectMs = 2000;
    l.writeMs = 400;
    l.statusMs = 300;
    l.statusIntervalMs = 60000;
    l.jobStartMs = 20000;
    return l;
}

QString zpl(int i) { return QStringLiteral("^XA^FO40,30^A0N,40,40^FDMaterial %1^FS^XZ").arg(i); }

// What the port gets for a label sent by the port writer.
QByteArray naPorta(int i) { return zpl(i).toUtf8() + "\r\n"; }

// The message of the failure `fn` raises ("" when it raises none).
template <class F>
QString falhaDe(F fn) {
    try {
        fn();
    } catch (const rtl::Exception& e) {
        return e.message();
    }
    return QString();
}

struct Evento {
    qint64 numero;
    SituacaoEtiqueta situacao;
    QString erro;
};

// Records what the run tells its observer.
class Observado : public labels::ObservadorSaida {
public:
    void enviando(qint64 numero, const labels::EtiquetaSaida& etiqueta, const QString& porta, const QByteArray& bytes) override {
        std::lock_guard lock(m_);
        enviados << numero;
        estradas << etiqueta.estrada;
        portas << porta;
        bytes_ += bytes;
    }
    void concluida(qint64 numero, SituacaoEtiqueta situacao, const QString& erro) override {
        std::lock_guard lock(m_);
        concluidas.push_back({numero, situacao, erro});
    }
    int contar(SituacaoEtiqueta s) {
        std::lock_guard lock(m_);
        int n = 0;
        for (const Evento& e : concluidas) n += e.situacao == s ? 1 : 0;
        return n;
    }
    std::mutex m_;
    QList<qint64> enviados;
    QStringList estradas;
    QStringList portas;
    QByteArray bytes_;
    std::vector<Evento> concluidas;
};

// ---- network printers ------------------------------------------------------------------------

TEST(RedeExecucao, MilEtiquetasNumaConexaoComCadaByteEmOrdem) {
    ztest::PrinterEmulator impressora;
    ASSERT_TRUE(impressora.listening());
    const QString porta = QStringLiteral("tcp://") + impressora.address();
    ExecucaoImpressao execucao(limitesCurtos());
    execucao.setEstrada(labels::kEstradaSuprimento);
    Observado observado;
    execucao.setObservador(&observado);
    QByteArray esperado;
    {
        EscopoImpressao escopo(execucao);
        for (int i = 1; i <= 1000; ++i) {
            EnviarPortaImpressora(zpl(i), porta);
            esperado += naPorta(i);
        }
        // Nothing is confirmed before the printer was asked again.
        EXPECT_EQ(execucao.resumo().enviadas, 0);
        const ResumoSaida resumo = escopo.fechar();
        EXPECT_EQ(resumo.enviadas, 1000);
        EXPECT_TRUE(resumo.ok());
    }
    ASSERT_TRUE(impressora.waitForBytes(esperado.size()));
    EXPECT_EQ(impressora.connectionCount(), 1);
    EXPECT_EQ(impressora.received(), esperado);
    EXPECT_EQ(impressora.statusQueries(), 2);  // before the first label and at the close
    EXPECT_EQ(observado.enviados.size(), 1000);
    EXPECT_EQ(observado.bytes_, esperado);
    EXPECT_EQ(observado.estradas.front(), labels::kEstradaSuprimento);
    EXPECT_EQ(observado.portas.back(), porta);
    EXPECT_EQ(observado.contar(SituacaoEtiqueta::Enviada), 1000);
    EXPECT_EQ(execucao.situacao(1000), SituacaoEtiqueta::Enviada);
}

TEST(RedeExecucao, ImpressoraQueNaoEstaProntaRecusaAntesDeEnviar) {
    const struct {
        const char* nome;
        print::PrinterStatus estado;
        const char* motivos;
    } casos[] = {
        {"sem papel", {.paperOut = true}, "sem papel"},
        {"cabeça aberta", {.headOpen = true}, "cabeça de impressão aberta"},
        {"pausa", {.paused = true}, "em pausa"},
        {"várias", {.paperOut = true, .paused = true, .headOpen = true, .ribbonOut = true},
         "sem papel, sem ribbon, cabeça de impressão aberta, em pausa"},
        {"memória", {.bufferFull = true, .overTemperature = true}, "memória de recepção cheia, superaquecida"},
    };
    for (const auto& c : casos) {
        ztest::PrinterEmulator impressora;
        impressora.setStatus(c.estado);
        const QString porta = impressora.address();
        ExecucaoImpressao execucao(limitesCurtos());
        EscopoImpressao escopo(execucao);
        EXPECT_EQ(falhaDe([&] { EnviarPortaImpressora(zpl(1), porta); }),
                  QStringLiteral("A impressora ") + porta + QStringLiteral(" não está pronta: ") +
                      QString::fromUtf8(c.motivos) + QStringLiteral(". A etiqueta não foi enviada."))
            << c.nome;
        // Asked again before the next label: once the printer is ready, it prints.
        impressora.setStatus({});
        EnviarPortaImpressora(zpl(2), porta);
        escopo.fechar();
        EXPECT_EQ(execucao.resumo().falhas, 1) << c.nome;
        EXPECT_EQ(execucao.resumo().enviadas, 1) << c.nome;
        EXPECT_EQ(execucao.situacao(1), SituacaoEtiqueta::Falhou) << c.nome;
        ASSERT_TRUE(impressora.waitForBytes(naPorta(2).size()));
        EXPECT_EQ(impressora.received(), naPorta(2)) << c.nome;
    }
}

TEST(RedeExecucao, ConexaoQueCaiNoMeioEhRefeitaUmaVez) {
    ztest::PrinterEmulator impressora;
    const QString porta = impressora.address();
    QByteArray primeira;
    for (int i = 1; i <= 500; ++i) primeira += naPorta(i);
    impressora.dropAfter(primeira.size());
    ExecucaoImpressao execucao(limitesCurtos());
    EscopoImpressao escopo(execucao);
    for (int i = 1; i <= 500; ++i) EnviarPortaImpressora(zpl(i), porta);
    // The printer drops the connection once it has read the first 500 labels.
    ASSERT_TRUE(impressora.waitForBytes(primeira.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QByteArray segunda;
    for (int i = 501; i <= 1000; ++i) {
        EnviarPortaImpressora(zpl(i), porta);
        segunda += naPorta(i);
    }
    escopo.fechar();
    EXPECT_EQ(execucao.resumo().enviadas, 1000);
    EXPECT_EQ(execucao.resumo().falhas, 0);
    ASSERT_TRUE(impressora.waitForBytes(primeira.size() + segunda.size()));
    EXPECT_EQ(impressora.connections(), (QList<QByteArray>{primeira, segunda}));

    // A printer gone for good: the label fails after one attempt to connect again.
    ExecucaoImpressao outra(limitesCurtos());
    EscopoImpressao escopo2(outra);
    QString alvo;
    {
        ztest::PrinterEmulator breve;
        alvo = breve.address();
        EnviarPortaImpressora(zpl(1), alvo);
        ASSERT_TRUE(breve.waitForBytes(naPorta(1).size()));
    }
    EXPECT_EQ(falhaDe([&] { EnviarPortaImpressora(zpl(2), alvo); }),
              QStringLiteral("A conexão com a impressora ") + alvo +
                  QStringLiteral(" caiu e não pôde ser refeita: a conexão foi recusada. A etiqueta não foi enviada."));
    escopo2.fechar();
    // The first label had reached the printer before it went.
    EXPECT_EQ(outra.situacao(1), SituacaoEtiqueta::Enviada);
    EXPECT_EQ(outra.situacao(2), SituacaoEtiqueta::Falhou);
}

TEST(RedeExecucao, ImpressoraParadaEsgotaOTempoENadaContaComoImpresso) {
    ztest::PrinterEmulator::Options o;
    o.receiveBuffer = 4096;
    ztest::PrinterEmulator impressora(o);
    const QString porta = impressora.address();
    ExecucaoImpressao execucao(limitesCurtos());
    Observado observado;
    execucao.setObservador(&observado);
    EscopoImpressao escopo(execucao);
    EnviarPortaImpressora(zpl(1), porta);  // the printer answered its status and took the label
    impressora.setStalled(true);
    QString erro;
    int tentadas = 1;
    while (erro.isEmpty() && tentadas < 200000) {
        ++tentadas;
        erro = falhaDe([&] { EnviarPortaImpressora(zpl(tentadas), porta); });
    }
    escopo.fechar();
    EXPECT_EQ(erro, QStringLiteral("A impressora ") + porta +
                        QStringLiteral(" não recebeu dados por 0,4 s: está parada. A etiqueta não foi enviada por inteiro."));
    const ResumoSaida total = execucao.resumo();
    EXPECT_EQ(total.enviadas, 0);
    EXPECT_EQ(total.falhas, tentadas);
    EXPECT_EQ(total.tardias, tentadas - 1);
    EXPECT_EQ(execucao.erro(1), QStringLiteral("A impressora ") + porta +
                                    QStringLiteral(" parou antes de confirmar o recebimento desta etiqueta."));
    EXPECT_EQ(observado.contar(SituacaoEtiqueta::Enviada), 0);
    EXPECT_EQ(observado.contar(SituacaoEtiqueta::Falhou), tentadas);
}

TEST(RedeExecucao, ImpressoraQueDeixaDeResponderAoEstadoParou) {
    ztest::PrinterEmulator impressora;
    const QString porta = impressora.address();
    zepra::PrinterTimeouts l = limitesCurtos();
    l.statusIntervalMs = 100;
    ExecucaoImpressao execucao(l);
    EscopoImpressao escopo(execucao);
    EnviarPortaImpressora(zpl(1), porta);
    EnviarPortaImpressora(zpl(2), porta);
    impressora.setAnswersStatus(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(falhaDe([&] { EnviarPortaImpressora(zpl(3), porta); }),
              QStringLiteral("A impressora ") + porta +
                  QStringLiteral(" deixou de responder à consulta de estado (0,3 s sem resposta): está parada. A etiqueta não "
                                 "foi enviada."));
    escopo.fechar();
    EXPECT_EQ(execucao.resumo().enviadas, 0);
    EXPECT_EQ(execucao.resumo().falhas, 3);
    ASSERT_TRUE(impressora.waitForBytes(naPorta(1).size() * 2));
    EXPECT_EQ(impressora.received(), naPorta(1) + naPorta(2));  // the third never left
}

TEST(RedeExecucao, ImpressoraSemEstadoEhPortaCruaDitoUmaVez) {
    ztest::PrinterEmulator impressora;
    impressora.setAnswersStatus(false);
    const QString porta = impressora.address();
    QStringList avisos;
    QByteArray esperado;
    for (int execucaoN = 0; execucaoN < 2; ++execucaoN) {
        ExecucaoImpressao execucao(limitesCurtos());
        EscopoImpressao escopo(execucao, {{}, [&](const QString& a) { avisos << a; }, {}});
        const auto antes = std::chrono::steady_clock::now();
        for (int i = 1; i <= 10; ++i) {
            EnviarPortaImpressora(zpl(i), porta);
            esperado += naPorta(i);
        }
        escopo.fechar();
        // What the printer's TCP stack acknowledged counts: during the run and at its close.
        EXPECT_EQ(execucao.resumo().enviadas, 10);
        EXPECT_TRUE(execucao.resumo().ok());
        // Only the first run waits for an answer that does not come.
        if (execucaoN == 1) {
            EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::milliseconds(250));
        }
    }
    EXPECT_EQ(avisos, QStringList{QStringLiteral("A impressora ") + porta +
                                  QStringLiteral(" não respondeu à consulta de estado (~HS) em 0,3 s: as etiquetas seguem para "
                                                 "ela sem verificação de estado.")});
    ASSERT_TRUE(impressora.waitForBytes(esperado.size()));
    EXPECT_EQ(impressora.received(), esperado);
}

TEST(RedeExecucao, CancelaInterrompeUmaEscritaParada) {
    ztest::PrinterEmulator::Options o;
    o.receiveBuffer = 4096;
    ztest::PrinterEmulator impressora(o);
    impressora.setStalled(true);
    impressora.setAnswersStatus(false);
    zepra::PrinterTimeouts l = limitesCurtos();
    l.writeMs = 60000;
    ExecucaoImpressao execucao(l);
    std::atomic<bool> parar{false};
    EscopoImpressao escopo(execucao, {[&] { return parar.load(); }, {}, {}});
    std::thread cancela([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        parar = true;
    });
    const auto antes = std::chrono::steady_clock::now();
    EXPECT_THROW(EnviarPortaImpressora(QString(8 * 1024 * 1024, u'x'), impressora.address()), rtl::EAbort);
    cancela.join();
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(5));
    EXPECT_EQ(execucao.situacao(1), SituacaoEtiqueta::Cancelada);
}

// ---- files and FIFOs --------------------------------------------------------------------------

TEST(ArquivoExecucao, UmArquivoComumRecolheAExecucaoInteira) {
    QTemporaryDir dir;
    const QString porta = dir.filePath(QStringLiteral("etiquetas.prn"));
    gravarArquivo(porta, QByteArray(5000, '#'));
    for (int execucaoN = 0; execucaoN < 2; ++execucaoN) {
        ExecucaoImpressao execucao(limitesCurtos());
        EscopoImpressao escopo(execucao);
        QByteArray esperado;
        for (int i = 1; i <= 3 + execucaoN; ++i) {
            EnviarPortaImpressora(zpl(i), porta);
            esperado += naPorta(i);
        }
        EXPECT_EQ(lerArquivo(porta), esperado);  // each label is there as it is sent
        escopo.fechar();
        EXPECT_EQ(lerArquivo(porta), esperado) << "run " << execucaoN;
        EXPECT_EQ(execucao.resumo().enviadas, 3 + execucaoN);
    }
    // Outside a run a label is a run of its own: the file holds that label.
    EnviarPortaImpressora(zpl(9), porta);
    EXPECT_EQ(lerArquivo(porta), naPorta(9));
}

// A FIFO with a reader of this test: it takes `bytes` bytes and goes away, or takes nothing.
class Leitor {
public:
    Leitor(const QString& fifo, qint64 bytes) {
        fd_ = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        thread_ = std::thread([this, bytes] {
            char buf[1024];
            qint64 lido = 0;
            while (lido < bytes) {
                const ssize_t n = ::read(fd_, buf, static_cast<size_t>(std::min<qint64>(sizeof buf, bytes - lido)));
                if (n > 0) lido += n;
                else std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (bytes > 0) {
                ::close(fd_);
                fd_ = -1;
            }
        });
    }
    ~Leitor() {
        thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_ = -1;
    std::thread thread_;
};

TEST(FifoExecucao, LeitorQueSaiEhFalhaDaEtiquetaNuncaUmSinal) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("lp0"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString erroPorta = QStringLiteral("Problemas ao abrir conexão com a porta ") + fifo + QStringLiteral(" da impressora !");
    ExecucaoImpressao execucao(limitesCurtos());
    EscopoImpressao escopo(execucao);
    {
        Leitor leitor(fifo, 1000);  // reads the first kilobyte of a label of a megabyte, then goes
        EXPECT_EQ(falhaDe([&] { EnviarPortaImpressora(QString(1024 * 1024, u'x'), fifo); }),
                  erroPorta + QStringLiteral("\rA impressora deixou de ler a porta."));
    }
    {
        Leitor leitor(fifo, 0);  // opens the port and never reads
        EXPECT_EQ(falhaDe([&] { EnviarPortaImpressora(QString(1024 * 1024, u'x'), fifo); }),
                  erroPorta + QStringLiteral("\rA impressora não recebeu dados por 0,4 s: está parada ou desligada."));
    }
    // No reader at all: the port cannot be opened.
    EXPECT_EQ(falhaDe([&] { EnviarPortaImpressora(zpl(1), fifo); }), erroPorta);
    escopo.fechar();
    EXPECT_EQ(execucao.resumo().falhas, 3);
}

// ---- the spooler ------------------------------------------------------------------------------

class SpoolExecucao : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cupsd_ = new print::testing::Cupsd;
        iniciado_ = cupsd_->start(&porque_);
        if (!iniciado_) return;
        zebra_ = new print::testing::RawPrinterListener;
        QString erro;
        pronto_ = cupsd_->addRawQueue(QStringLiteral("ZEBRA_GENERIC_RUN"), QStringLiteral("socket://127.0.0.1:%1").arg(zebra_->port()), &erro) &&
                  cupsd_->addFailingQueue(QStringLiteral("ABORTA"), 1, &erro) &&
                  cupsd_->addFailingQueue(QStringLiteral("RETEM"), 3, &erro) &&
                  cupsd_->addFailingQueue(QStringLiteral("CANCELA"), 5, &erro) &&
                  cupsd_->addRawQueue(QStringLiteral("PARADA"), QStringLiteral("socket://127.0.0.1:%1").arg(zebra_->port()), &erro) &&
                  cupsd_->tool(QStringLiteral("cupsdisable"), {QStringLiteral("PARADA")}, &erro) &&
                  cupsd_->setDefault(QStringLiteral("ZEBRA_GENERIC_RUN"), &erro);
        if (!pronto_) porque_ = erro;
    }
    static void TearDownTestSuite() {
        delete cupsd_;
        delete zebra_;
    }
    void SetUp() override {
        if (!iniciado_) GTEST_SKIP() << "cupsd cannot start on this machine: " << porque_.toStdString();
        ASSERT_TRUE(pronto_) << porque_.toStdString();
    }
    static inline print::testing::Cupsd* cupsd_ = nullptr;
    static inline print::testing::RawPrinterListener* zebra_ = nullptr;
    static inline bool iniciado_ = false;
    static inline bool pronto_ = false;
    static inline QString porque_;
};

TEST_F(SpoolExecucao, DuzentasEtiquetasSaoUmTrabalhoComOsBytesEmOrdem) {
    for (const QString& porta : {QStringLiteral("cups:ZEBRA_GENERIC_RUN"), QStringLiteral("GENERIC")}) {
        const int antes = zebra_->received().size();
        const int ultimo = cupsd_->lastJobId(QStringLiteral("ZEBRA_GENERIC_RUN"));
        ExecucaoImpressao execucao(limitesCurtos());
        QByteArray esperado;
        {
            EscopoImpressao escopo(execucao);
            for (int i = 1; i <= 200; ++i) {
                EnviarPortaImpressora(zpl(i), porta);
                esperado += zpl(i).toUtf8();  // the spooler gets the text as the raw writer sends it
            }
            EXPECT_EQ(execucao.resumo().enviadas, 0);  // nothing printed before the job did
            const ResumoSaida resumo = escopo.fechar();
            EXPECT_EQ(resumo.enviadas, 200) << resumo.texto().toStdString();
        }
        const QList<QByteArray> trabalhos = zebra_->waitForJobs(antes + 1);
        ASSERT_EQ(trabalhos.size(), antes + 1) << porta.toStdString();
        EXPECT_EQ(trabalhos.last(), esperado) << porta.toStdString();
        const int id = cupsd_->lastJobId(QStringLiteral("ZEBRA_GENERIC_RUN"));
        EXPECT_EQ(id, ultimo + 1);
        EXPECT_EQ(cupsd_->jobTitle(QStringLiteral("ZEBRA_GENERIC_RUN"), id), QStringLiteral("Spooler Document Name"));
        EXPECT_EQ(cupsd_->jobState(QStringLiteral("ZEBRA_GENERIC_RUN"), id), QStringLiteral("completed"));
    }
}

TEST_F(SpoolExecucao, TrabalhoQueOSpoolerNaoImprimeEhDitoENaoConta) {
    const struct {
        const char* fila;
        const char* fim;
        const char* estado;
    } casos[] = {
        {"ABORTA", " foi abortado pelo spooler", "aborted"},
        {"CANCELA", " foi cancelado no spooler", "canceled"},
        {"RETEM", " foi retido pelo spooler", "canceled"},  // held, then cancelled so that it never prints
    };
    for (const auto& c : casos) {
        const QString fila = QString::fromUtf8(c.fila);
        ExecucaoImpressao execucao(limitesCurtos());
        Observado observado;
        execucao.setObservador(&observado);
        EscopoImpressao escopo(execucao);
        for (int i = 1; i <= 3; ++i) EnviarPortaImpressora(zpl(i), labels::DesignacaoFilaCups(fila));
        const ResumoSaida resumo = escopo.fechar();
        EXPECT_EQ(resumo.enviadas, 0) << c.fila;
        EXPECT_EQ(resumo.falhas, 3) << c.fila;
        EXPECT_EQ(resumo.tardias, 3) << c.fila;
        const int id = cupsd_->lastJobId(fila);
        ASSERT_EQ(resumo.erros.size(), 1) << c.fila;
        const QString inicio = QStringLiteral("O trabalho %1 da fila de impressão %2, com 3 etiqueta(s),").arg(id).arg(fila) +
                               QString::fromUtf8(c.fim);
        EXPECT_TRUE(resumo.erros[0].startsWith(inicio)) << resumo.erros[0].toStdString();
        EXPECT_TRUE(resumo.erros[0].endsWith(QStringLiteral(". As etiquetas dele não foram impressas."))) << c.fila;
        EXPECT_EQ(observado.contar(SituacaoEtiqueta::Falhou), 3) << c.fila;
        EXPECT_EQ(cupsd_->jobState(fila, id), QString::fromUtf8(c.estado)) << c.fila;
    }
}

TEST_F(SpoolExecucao, FilaParadaOuInexistenteRecusaAEtiqueta) {
    ExecucaoImpressao execucao(limitesCurtos());
    EscopoImpressao escopo(execucao);
    EXPECT_EQ(falhaDe([] { EnviarPortaImpressora(zpl(1), QStringLiteral("cups:PARADA")); }),
              QStringLiteral("A fila de impressão PARADA está parada: a etiqueta não foi enviada."));
    EXPECT_EQ(falhaDe([] { EnviarPortaImpressora(zpl(1), QStringLiteral("cups:NAO_EXISTE")); }),
              QStringLiteral("A fila de impressão NAO_EXISTE não foi encontrada."));
    escopo.fechar();
    EXPECT_EQ(execucao.resumo().falhas, 2);
    EXPECT_EQ(cupsd_->lastJobId(QStringLiteral("PARADA")), 0);
}

TEST_F(SpoolExecucao, ExecucaoCanceladaNaoDaNadaAoSpooler) {
    const int ultimo = cupsd_->lastJobId(QStringLiteral("ZEBRA_GENERIC_RUN"));
    ExecucaoImpressao execucao(limitesCurtos());
    std::atomic<bool> parar{false};
    EscopoImpressao escopo(execucao, {[&] { return parar.load(); }, {}, {}});
    for (int i = 1; i <= 5; ++i) EnviarPortaImpressora(zpl(i), QStringLiteral("GENERIC"));
    parar = true;
    const ResumoSaida resumo = escopo.fechar();
    EXPECT_EQ(resumo.canceladas, 5);
    EXPECT_EQ(resumo.enviadas, 0);
    EXPECT_EQ(cupsd_->lastJobId(QStringLiteral("ZEBRA_GENERIC_RUN")), ultimo);
}

TEST_F(SpoolExecucao, RotulosDeUmaCaixaVaoNumTrabalhoConfirmado) {
    // A production box: its primary and secondary label files through the file-to-spool channel,
    // then the box is confirmed before it counts as printed.
    QTemporaryDir dir;
    const QString primaria = dir.filePath(QStringLiteral("etiqueta_000123"));
    const QString secundaria = dir.filePath(QStringLiteral("etiqueta_000123_2"));
    gravarArquivo(primaria, QByteArray("^XA^FDPRIMARIA\xe9^XZ\r\n"));
    gravarArquivo(secundaria, QByteArray("^XA^FDSECUNDARIA^XZ\r\n"));
    const int antes = zebra_->received().size();
    labels::testing::GeradorGravado g;
    ExecucaoImpressao execucao(limitesCurtos());
    EscopoImpressao escopo(execucao);
    EXPECT_EQ(g.ImprimirArquivoSpool(primaria, QString()), 0);
    EXPECT_EQ(g.ImprimirArquivoSpool(secundaria, QString()), 0);
    const ResumoSaida caixa = escopo.confirmar();
    EXPECT_EQ(caixa.enviadas, 2);
    const QList<QByteArray> trabalhos = zebra_->waitForJobs(antes + 1);
    ASSERT_EQ(trabalhos.size(), antes + 1);
    EXPECT_EQ(trabalhos.last(), lerArquivo(primaria) + lerArquivo(secundaria));
    const int id = cupsd_->lastJobId(QStringLiteral("ZEBRA_GENERIC_RUN"));
    EXPECT_EQ(cupsd_->jobTitle(QStringLiteral("ZEBRA_GENERIC_RUN"), id), QStringLiteral("etiqueta_000123"));

    // A box whose job fails is known before it counts.
    EXPECT_EQ(g.ImprimirArquivoSpool(primaria, QStringLiteral("ABORTA")), 0);
    const ResumoSaida falha = escopo.confirmar();
    EXPECT_FALSE(falha.ok());
    EXPECT_EQ(falha.falhas, 1);
    escopo.fechar();
    EXPECT_TRUE(g.mensagens.isEmpty());
}

}  // namespace
