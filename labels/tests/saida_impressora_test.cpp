// The printer output channels against real targets: files, a FIFO standing for a DOS device, an
// unwritable path, the current printer drawn into a PDF, and a private cupsd with raw queues.

#include "labels/gerador_etiqueta_base.h"
#include "labels/saida_impressora.h"
#include "labels/tests/labels_test_support.h"
#include "platform/core/exceptions.h"
#include "platform/print/spooler.h"
#include "platform/print/tests/cupsd_harness.h"
#include "platform/print/text_printer.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using labels::EnviarPortaImpressora;
using labels::testing::GeradorGravado;
using labels::testing::lerArquivo;
using labels::testing::gravarArquivo;
using labels::testing::MensagemVista;

// Builds the one message that EnviarPortaImpressora raises for any port it cannot open. The port
// appears exactly as it was passed, so "LPT1" stays in upper case and a temporary path appears in
// full.
QString erroPorta(const QString& porta) {
    return QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !");
}

// Runs pdftotext with "-" so the text goes to stdout, and waits up to 20 seconds. On a timeout or
// a nonzero exit it returns a marker that no expected text contains, so the contains() checks fail
// instead of passing by accident.
QString textoDoPdf(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A FIFO with a reader already open; collect() drains it after the writer closed.
class Fifo {
public:
    // Removes any leftover entry, creates the FIFO with owner-only permissions, then opens the
    // read end non-blocking. Opening a read end with O_NONBLOCK succeeds even when no writer
    // exists. With that reader in place, the code under test can open the write end without
    // waiting for a reader.
    explicit Fifo(const QString& path) : path_(QFile::encodeName(path)) {
        ::unlink(path_.constData());
        ::mkfifo(path_.constData(), 0600);
        fd_ = ::open(path_.constData(), O_RDONLY | O_NONBLOCK);
    }
    // Closes the descriptor only if the open succeeded, then removes the FIFO so the ports folder
    // is left as it was.
    ~Fifo() {
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.constData());
    }
    // Reads until read() returns 0, meaning the writer closed and the pipe is empty, or -1,
    // meaning nothing is left while a writer is still open. It is only meaningful after the send
    // returned, since the data is read only once.
    QByteArray collect() {
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
        QByteArray got;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd_, buf, sizeof buf)) > 0) got.append(buf, n);
        return got;
    }

private:
    // Kept in the local file-name encoding, because it only feeds POSIX calls.
    QByteArray path_;
    // Stays -1 when the open failed; then collect() reads nothing and the destructor skips
    // close().
    int fd_ = -1;
};

// The file is pre-filled with 500 bytes so the check proves it is truncated rather than
// overwritten in place. The text is written as UTF-8 (ç → C3 A7, ã → C3 A3, € → E2 82 AC) followed
// by one CRLF.
TEST(EnviarPortaImpressora, FileGetsUtf8AndCrLfReplacingItsContents) {
    QTemporaryDir dir;
    const QString porta = dir.filePath(QStringLiteral("zebra.txt"));
    gravarArquivo(porta, QByteArray(500, 'x'));
    EnviarPortaImpressora(QStringLiteral("^XA^FDAção €^FS^XZ"), porta);
    EXPECT_EQ(lerArquivo(porta), QByteArray("^XA^FDA\xc3\xa7\xc3\xa3o \xe2\x82\xac^FS^XZ\r\n"));
}

// "Blank" covers an empty string and strings of only spaces, tabs, CR or LF. None of these creates
// the file or throws, even for a path under a folder that does not exist.
TEST(EnviarPortaImpressora, BlankTextDoesNothing) {
    QTemporaryDir dir;
    const QString porta = dir.filePath(QStringLiteral("zebra.txt"));
    for (const QString& texto : {QString(), QStringLiteral("   "), QStringLiteral(" \r\n\t ")}) {
        EXPECT_NO_THROW(EnviarPortaImpressora(texto, porta));
        EXPECT_FALSE(QFile::exists(porta));
        // Not even an unusable port is touched.
        EXPECT_NO_THROW(EnviarPortaImpressora(texto, dir.filePath(QStringLiteral("no/such/dir"))));
    }
}

// The lower-case DOS name is mapped to lpt1.fifo in the test's ports folder. The reader receives
// the text plus CRLF.
TEST(EnviarPortaImpressora, DosNameReachesTheMappedDevice) {
    Fifo lpt1(QDir(labels::testing::pastaPortas()).filePath(QStringLiteral("lpt1.fifo")));
    EnviarPortaImpressora(QStringLiteral("^XA^XZ"), QStringLiteral("lpt1"));
    EXPECT_EQ(lpt1.collect(), QByteArray("^XA^XZ\r\n"));
}

// Each port fails differently: a missing parent folder, a FIFO with no reader, a directory, LPT1
// mapped to an absent FIFO, and LPT8 mapped to a device. All of them must produce the same
// message, naming the port as given.
TEST(EnviarPortaImpressora, UnusablePortsRaiseTheOneMessage) {
    QTemporaryDir dir;
    const QString semPasta = dir.filePath(QStringLiteral("missing/zebra"));
    // Because this FIFO has no reader, the loop expects the call to raise an error rather than
    // block.
    const QString semLeitor = dir.filePath(QStringLiteral("lonely.fifo"));
    ::mkfifo(QFile::encodeName(semLeitor).constData(), 0600);
    // LPT1 maps to a FIFO that is absent in this test; PRN to /dev/lp0 and the unlisted LPT8 to
    // /dev/lp7, absent on test machines (LPT8 is a device, not a file made in the working folder).
    for (const QString& porta : {semPasta, semLeitor, dir.path(), QStringLiteral("LPT1"), QStringLiteral("LPT8")}) {
        try {
            EnviarPortaImpressora(QStringLiteral("^XA^XZ"), porta);
            ADD_FAILURE() << "no error for " << porta.toStdString();
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.message(), erroPorta(porta));
        }
    }
    // Makes sure the unlisted DOS name was not treated as a relative path and created in the
    // working folder.
    EXPECT_FALSE(QFile::exists(QStringLiteral("LPT8")));
}

// setTextPrinterOutputFile redirects the current printer into a PDF. Passing an empty string
// afterwards restores normal output, so later tests are unaffected.
TEST(EnviarPortaImpressora, TsprnPrintsOnTheCurrentPrinter) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("tsprn.pdf"));
    print::setTextPrinterOutputFile(pdf);
    EnviarPortaImpressora(QStringLiteral("ETIQUETA TSPRN 42"), QStringLiteral("TSPRN"));
    print::setTextPrinterOutputFile(QString());
    EXPECT_TRUE(textoDoPdf(pdf).contains(QStringLiteral("ETIQUETA TSPRN 42")));
    // On this channel "PRN" is the device of that name, not the printer.
    if (!QFile::exists(QStringLiteral("/dev/lp0"))) {
        const QString outro = dir.filePath(QStringLiteral("prn.pdf"));
        print::setTextPrinterOutputFile(outro);
        EXPECT_THROW(EnviarPortaImpressora(QStringLiteral("X"), QStringLiteral("PRN")), rtl::Exception);
        print::setTextPrinterOutputFile(QString());
        EXPECT_FALSE(QFile::exists(outro));
    }
    // "tsprn" in another case is a path, not the printer.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EnviarPortaImpressora(QStringLiteral("X"), QStringLiteral("tsprn"));
    QDir::setCurrent(cwd);
    EXPECT_EQ(lerArquivo(dir.filePath(QStringLiteral("tsprn"))), QByteArray("X\r\n"));
}

// The CRLF-separated lines are joined with no separator, the blank line disappears, and a single
// CRLF ends the output. The bytes C7 C3 arrive unchanged, not re-encoded to UTF-8. A false return
// means success, and success clears disparaSomErro.
TEST(ImprimirArquivoPorta, FileLinesGoAsOneLineInTheAnsiCodePage) {
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta_1"));
    const QString porta = dir.filePath(QStringLiteral("porta.txt"));
    gravarArquivo(arquivo, QByteArray("^XA\r\n^FDA\xc7\xc3O\r\n\r\n^XZ\r\n"));
    GeradorGravado g;
    g.disparaSomErro = true;
    EXPECT_FALSE(g.ImprimirArquivoPorta(arquivo, porta));
    EXPECT_FALSE(g.disparaSomErro);
    EXPECT_TRUE(g.mensagens.isEmpty());
    EXPECT_EQ(lerArquivo(porta), QByteArray("^XA^FDA\xc7\xc3O^XZ\r\n"));
}

// A true return means failure. A missing file or a folder fails silently. An empty file, or one
// with only line breaks, sends nothing, still counts as success, and never creates the port file.
TEST(ImprimirArquivoPorta, MissingOrEmptyFiles) {
    QTemporaryDir dir;
    const QString porta = dir.filePath(QStringLiteral("porta.txt"));
    GeradorGravado g;
    // Missing file (or a folder): failure, no message.
    EXPECT_TRUE(g.ImprimirArquivoPorta(dir.filePath(QStringLiteral("nao_existe")), porta));
    EXPECT_TRUE(g.ImprimirArquivoPorta(dir.path(), porta));
    // Empty file, or one holding only line breaks: nothing sent, success.
    const QString vazio = dir.filePath(QStringLiteral("vazio"));
    for (const QByteArray& conteudo : {QByteArray(), QByteArray("\r\n\r\n")}) {
        gravarArquivo(vazio, conteudo);
        EXPECT_FALSE(g.ImprimirArquivoPorta(vazio, porta));
    }
    EXPECT_FALSE(QFile::exists(porta));
    EXPECT_TRUE(g.mensagens.isEmpty());
}

// When the port cannot be opened, the send and close steps still run, and each adds its own
// message. The result is three messages in this order.
TEST(ImprimirArquivoPorta, UnwritablePortShowsEachFailedStep) {
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta_2"));
    gravarArquivo(arquivo, "^XA^XZ\r\n");
    const QString porta = dir.filePath(QStringLiteral("missing/zebra"));
    GeradorGravado g;
    EXPECT_TRUE(g.ImprimirArquivoPorta(arquivo, porta));
    const QList<MensagemVista> esperadas{
        {QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !"), 20, true},
        {QStringLiteral("Problemas ao enviar dados para a impressora !"), 20, true},
        {QStringLiteral("Problemas ao fechar a conexão com a impressora !"), 20, true},
    };
    EXPECT_EQ(g.mensagens, esperadas);
}

// A file that cannot be opened or read: the message, nothing sent, and the step counts as failed.
TEST(ImprimirArquivoPorta, UnreadableFileIsReported) {
    // In each case the read fails before the port is touched. The call fails, sets disparaSomErro,
    // and shows exactly one message naming the file.
    QTemporaryDir dir;
    const QString porta = dir.filePath(QStringLiteral("porta"));
    QStringList arquivos;
    // Opens, but every read fails (even for root).
    arquivos << QStringLiteral("/proc/self/mem");
    // Root bypasses permission bits, so the unreadable-by-permission case only applies to other
    // users.
    if (::geteuid() != 0) {  // root opens every file
        const QString semPermissao = dir.filePath(QStringLiteral("etiqueta_3"));
        gravarArquivo(semPermissao, "^XA^XZ");
        // An empty permission set clears every read, write and execute bit.
        QFile::setPermissions(semPermissao, QFileDevice::Permissions());
        arquivos << semPermissao;
    }
    for (const QString& arquivo : arquivos) {
        // A fresh generator for each file, so the message count reflects that file alone.
        GeradorGravado g;
        EXPECT_TRUE(g.ImprimirArquivoPorta(arquivo, porta)) << arquivo.toStdString();
        EXPECT_TRUE(g.disparaSomErro);
        ASSERT_EQ(g.mensagens.size(), 1) << arquivo.toStdString();
        EXPECT_EQ(g.mensagens[0],
                  (MensagemVista{QStringLiteral("Problemas ao ler o arquivo de impressão \"") + arquivo + QStringLiteral("\"!"), 20, true}));
        EXPECT_FALSE(QFile::exists(porta));
    }
}

// On the file channel, both PRN and TSPRN go to the current printer, unlike EnviarPortaImpressora,
// where PRN is a device. The two lines come out joined as "LINHA UMLINHA DOIS".
TEST(ImprimirArquivoPorta, PrnAndTsprnPrintOnTheCurrentPrinter) {
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta_4"));
    gravarArquivo(arquivo, "LINHA UM\r\nLINHA DOIS\r\n");
    for (const QString& porta : {QStringLiteral("PRN"), QStringLiteral("TSPRN")}) {
        const QString pdf = dir.filePath(porta + QStringLiteral(".pdf"));
        print::setTextPrinterOutputFile(pdf);
        GeradorGravado g;
        EXPECT_FALSE(g.ImprimirArquivoPorta(arquivo, porta));
        print::setTextPrinterOutputFile(QString());
        EXPECT_TRUE(g.mensagens.isEmpty());
        EXPECT_TRUE(textoDoPdf(pdf).contains(QStringLiteral("LINHA UMLINHA DOIS"))) << porta.toStdString();
    }
}

// No current printer at all: the port writer raises its one message; the file channel shows every
// step that fails, from assigning the printer on.
TEST(ImprimirArquivoPorta, NoCurrentPrinter) {
    // Runs only where no current printer exists; otherwise the printer would receive the job.
    if (!print::currentPrinterName().isEmpty()) GTEST_SKIP() << "this machine has a default printer";
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta_9"));
    gravarArquivo(arquivo, "^XA^XZ\r\n");
    for (const QString& porta : {QStringLiteral("TSPRN"), QStringLiteral("PRN")}) {
        GeradorGravado g;
        EXPECT_TRUE(g.ImprimirArquivoPorta(arquivo, porta));
        // The error raised by the port writer becomes the first message. The open, send and close
        // step messages follow.
        const QList<MensagemVista> esperadas{
            {erroPorta(porta), 20, true},
            {QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !"), 20, true},
            {QStringLiteral("Problemas ao enviar dados para a impressora !"), 20, true},
            {QStringLiteral("Problemas ao fechar a conexão com a impressora !"), 20, true},
        };
        EXPECT_EQ(g.mensagens, esperadas) << porta.toStdString();
    }
    // Called directly, without the file channel, the same condition raises the exception instead
    // of collecting messages.
    try {
        EnviarPortaImpressora(QStringLiteral("^XA^XZ"), QStringLiteral("TSPRN"));
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.message(), erroPorta(QStringLiteral("TSPRN")));
    }
}

// Without any spooler destination a "GENERIC" label has nowhere to go: it fails with a message
// instead of counting as sent. The raw writer itself still never reports.
TEST(ImprimirArquivoPorta, GenericWithoutAnyPrinterFails) {
    // Skips when any spooler destination or default exists, because the label would then find a
    // queue.
    if (!print::destinations().isEmpty() || !print::defaultDestination().isEmpty())
        GTEST_SKIP() << "this machine has spooler destinations";
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta_10"));
    gravarArquivo(arquivo, "^XA^XZ\r\n");
    GeradorGravado g;
    // The message is formatted with the port exactly as passed, so "GENERIC" and "Generic" produce
    // different texts.
    EXPECT_TRUE(g.ImprimirArquivoPorta(arquivo, QStringLiteral("GENERIC")));
    const QString sem = QStringLiteral("Nenhuma fila de impressão atende a porta %1: não há fila com \"GENERIC\" no nome "
                                       "nem impressora padrão.");
    EXPECT_EQ(g.mensagens, (QList<MensagemVista>{{sem.arg(QStringLiteral("GENERIC")), 20, true}}));
    try {
        EnviarPortaImpressora(QStringLiteral("^XA^XZ"), QStringLiteral("Generic"));
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.message(), sem.arg(QStringLiteral("Generic")));
    }
    // EnviarSpoolRaw does not throw, even with no destination at all.
    EXPECT_NO_THROW(labels::EnviarSpoolRaw(QStringLiteral("Generic"), QStringLiteral("^XA^XZ")));
}

// "A\r\nB" becomes "AB\r\n": a last line without a break still gets exactly one CRLF.
TEST(ImprimirArquivoPorta, DosNameThroughTheMap) {
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta_5"));
    gravarArquivo(arquivo, "A\r\nB");
    Fifo lpt1(QDir(labels::testing::pastaPortas()).filePath(QStringLiteral("lpt1.fifo")));
    GeradorGravado g;
    EXPECT_FALSE(g.ImprimirArquivoPorta(arquivo, QStringLiteral("LPT1")));
    EXPECT_EQ(lpt1.collect(), QByteArray("AB\r\n"));
    // A mapped device is opened, never created.
    const QString com1 = QDir(labels::testing::pastaPortas()).filePath(QStringLiteral("com1.txt"));
    QFile::remove(com1);
    // With com1.txt absent, the call fails and the file is not created.
    EXPECT_TRUE(g.ImprimirArquivoPorta(arquivo, QStringLiteral("COM1:")));
    EXPECT_FALSE(QFile::exists(com1));
    gravarArquivo(com1, "old contents");
    // The failed call left messages behind, so they are cleared before the successful call is
    // checked.
    g.mensagens.clear();
    EXPECT_FALSE(g.ImprimirArquivoPorta(arquivo, QStringLiteral("COM1:")));
    EXPECT_EQ(lerArquivo(com1), QByteArray("AB\r\n"));
    EXPECT_TRUE(g.mensagens.isEmpty());
}

// The spooler channels against a cupsd of this test: ZEBRA_GENERIC_TEST and the default ALPHA_Q are
// raw queues whose devices are listeners of this process; REJECT_Q refuses jobs.
class Spool : public ::testing::Test {
protected:
    // Starts cupsd once for the whole suite. If startup fails, why_ keeps the reason and started_
    // stays false. The && chain stops at the first failing step, and err holds that step's error.
    // REJECT_Q shares alpha_'s address, but cupsreject makes it refuse jobs, so nothing should
    // reach alpha_ through it.
    static void SetUpTestSuite() {
        cupsd_ = new print::testing::Cupsd;
        started_ = cupsd_->start(&why_);
        if (!started_) return;
        zebra_ = new print::testing::RawPrinterListener;
        alpha_ = new print::testing::RawPrinterListener;
        QString err;
        ready_ = cupsd_->addRawQueue(QStringLiteral("ALPHA_Q"), QStringLiteral("socket://127.0.0.1:%1").arg(alpha_->port()), &err) &&
                 cupsd_->addRawQueue(QStringLiteral("REJECT_Q"), QStringLiteral("socket://127.0.0.1:%1").arg(alpha_->port()), &err) &&
                 cupsd_->tool(QStringLiteral("cupsreject"), {QStringLiteral("REJECT_Q")}, &err) &&
                 cupsd_->addRawQueue(QStringLiteral("ZEBRA_GENERIC_TEST"), QStringLiteral("socket://127.0.0.1:%1").arg(zebra_->port()), &err) &&
                 cupsd_->setDefault(QStringLiteral("ALPHA_Q"), &err);
        if (!ready_) why_ = err;
    }
    // Deleting a null pointer does nothing, so this is also correct when startup stopped early.
    static void TearDownTestSuite() {
        delete cupsd_;
        delete zebra_;
        delete alpha_;
    }
    // If cupsd cannot start on this machine, each test is skipped. If it started but the queues
    // could not be set up, each test fails.
    void SetUp() override {
        if (!started_) GTEST_SKIP() << "cupsd cannot start on this machine: " << why_.toStdString();
        ASSERT_TRUE(ready_) << why_.toStdString();
    }
    // Waits for one job more than were counted before. With antes = 2 it waits for 3 jobs and
    // returns the third. If none arrives, it returns a marker that matches no expected job.
    static QByteArray proximo(print::testing::RawPrinterListener* l, int antes) {
        const QList<QByteArray> jobs = l->waitForJobs(antes + 1);
        return jobs.size() == antes + 1 ? jobs.last() : QByteArray("<nothing arrived>");
    }
    // These pointers and flags are shared by every test in the suite. The listeners accumulate
    // jobs across tests, which is why each test counts received() before sending.
    static inline print::testing::Cupsd* cupsd_ = nullptr;
    static inline print::testing::RawPrinterListener* zebra_ = nullptr;
    static inline print::testing::RawPrinterListener* alpha_ = nullptr;
    static inline bool started_ = false;
    static inline bool ready_ = false;
    static inline QString why_;
};

// All three spellings reach ZEBRA_GENERIC_TEST. The job carries the text as UTF-8, with no CRLF
// added.
TEST_F(Spool, GenericInAnyCaseIsARawJobUnchanged) {
    const QString zpl = QStringLiteral("^XA^FDAção^FS^XZ");
    for (const QString& porta : {QStringLiteral("GENERIC"), QStringLiteral("generic"), QStringLiteral("Generic")}) {
        const int antes = zebra_->received().size();
        EnviarPortaImpressora(zpl, porta);
        EXPECT_EQ(proximo(zebra_, antes), zpl.toUtf8()) << porta.toStdString();
    }
}

TEST_F(Spool, RawJobIsNamedSpoolerDocumentName) {
    // "Generic" selects the queue whose name contains GENERIC.
    EXPECT_EQ(labels::EscolherDestinoSpool(QStringLiteral("Generic")), QStringLiteral("ZEBRA_GENERIC_TEST"));
    const int antes = zebra_->received().size();
    // Here the port name "zebra_gen" must land on the same queue, and the job title must read
    // "Spooler Document Name".
    labels::EnviarSpoolRaw(QStringLiteral("zebra_gen"), QStringLiteral("^XA^XZ"));
    EXPECT_EQ(proximo(zebra_, antes), QByteArray("^XA^XZ"));
    // The newest job of the queue carries the document name.
    EXPECT_EQ(cupsd_->jobTitle(QStringLiteral("ZEBRA_GENERIC_TEST"), cupsd_->lastJobId(QStringLiteral("ZEBRA_GENERIC_TEST"))),
              QStringLiteral("Spooler Document Name"));
}

TEST_F(Spool, NoMatchingQueueGoesToTheDefault) {
    // With no queue matching the name, the default queue ALPHA_Q is chosen.
    EXPECT_EQ(labels::EscolherDestinoSpool(QStringLiteral("NO_SUCH")), QStringLiteral("ALPHA_Q"));
    const int antes = alpha_->received().size();
    labels::EnviarSpoolRaw(QStringLiteral("NO_SUCH"), QStringLiteral("PADRAO"));
    EXPECT_EQ(proximo(alpha_, antes), QByteArray("PADRAO"));
}

// The byte E9 arrives as UTF-8 C3 A9. On this path the file is decoded as single-byte text and
// re-encoded, its lines are joined, and no CRLF is added at the end.
TEST_F(Spool, FileToPortGenericUsesTheSpooler) {
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta_6"));
    gravarArquivo(arquivo, "^XA\r\n^FD\xe9^XZ\r\n");
    const int antes = zebra_->received().size();
    GeradorGravado g;
    EXPECT_FALSE(g.ImprimirArquivoPorta(arquivo, QStringLiteral("generic")));
    EXPECT_EQ(proximo(zebra_, antes), QByteArray("^XA^FD\xc3\xa9^XZ"));
}

// The length 17 is explicit because the literal contains a NUL, which would otherwise end the
// array early. Every byte, including the NUL, FF and both CRLFs, must arrive unchanged, and 0
// means success.
TEST_F(Spool, SpoolFileJobArrivesByteForByte) {
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta_7"));
    QByteArray bytes("^XA\r\n^FD\xe9\x00\xff^XZ\r\n", 17);
    gravarArquivo(arquivo, bytes);
    GeradorGravado g;
    int antes = zebra_->received().size();
    EXPECT_EQ(g.ImprimirArquivoSpool(arquivo, QStringLiteral("ZEBRA_GENERIC_TEST")), 0);
    EXPECT_EQ(proximo(zebra_, antes), bytes);
    // Empty name: the current (default) printer.
    antes = alpha_->received().size();
    // An empty printer name uses the current printer, which here is the default ALPHA_Q.
    EXPECT_EQ(g.ImprimirArquivoSpool(arquivo, QString()), 0);
    EXPECT_EQ(proximo(alpha_, antes), bytes);
    EXPECT_TRUE(g.mensagens.isEmpty());
}

// A nonzero return is a failure code. Each case shows exactly one message, and the spooler and
// file failures append the code in decimal after the technical prefix.
TEST_F(Spool, SpoolFailuresShowTheirMessageAndCode) {
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta_8"));
    gravarArquivo(arquivo, "^XA^XZ");
    const QString tecnico = QStringLiteral("\r\rCódigo Técnico do Erro => ");
    {
        GeradorGravado g;
        EXPECT_NE(g.ImprimirArquivoSpool(arquivo, QStringLiteral("NO_SUCH_PRINTER")), 0);
        ASSERT_EQ(g.mensagens.size(), 1);
        EXPECT_EQ(g.mensagens[0],
                  (MensagemVista{QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou use "
                                           "impressão diretamente para porta da Impressora selecionando por exemplo a porta \"LPT1\"!"),
                            9, true}));
    }
    {
        GeradorGravado g;
        const int codigo = g.ImprimirArquivoSpool(arquivo, QStringLiteral("REJECT_Q"));
        // 0x0506 is 1286, the number appended to the message below.
        EXPECT_EQ(codigo, 0x0506);  // CUPS: not accepting jobs
        ASSERT_EQ(g.mensagens.size(), 1);
        EXPECT_EQ(g.mensagens[0], (MensagemVista{QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!") + tecnico +
                                                QString::number(codigo), 9, true}));
    }
    {
        GeradorGravado g;
        // A missing file returns ENOENT, and the same number ends the message.
        EXPECT_EQ(g.ImprimirArquivoSpool(dir.filePath(QStringLiteral("nao_existe")), QStringLiteral("ZEBRA_GENERIC_TEST")), ENOENT);
        ASSERT_EQ(g.mensagens.size(), 1);
        EXPECT_EQ(g.mensagens[0], (MensagemVista{QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!") + tecnico +
                                                QString::number(ENOENT), 9, true}));
    }
}

}  // namespace
