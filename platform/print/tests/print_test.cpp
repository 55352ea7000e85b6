// Printer ports, code pages, the text printer and the CUPS spooler against real files, FIFOs, a PDF
// output and a cupsd started here.

#include "platform/print/codepage.h"
#include "platform/print/port.h"
#include "platform/print/spooler.h"
#include "platform/print/tests/cupsd_harness.h"
#include "platform/print/text_printer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Returns the marker "<missing>" when the file cannot be opened, so a failed comparison tells an
// absent file apart from an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Each row is a port name and the path resolvePort is expected to give with the default map: DOS
// names match without regard to case and with a trailing colon, while anything unmapped (COM5, an
// absolute path, a name with a trailing space, shell characters) comes back unchanged.
TEST(PortMap, DosNamesMapToDevicesAndPathsStay) {
    const print::PortMap map = print::defaultPortMap();
    const struct {
        const char* port;
        const char* path;
    } rows[] = {
        {"LPT1", "/dev/lp0"},    {"lpt1", "/dev/lp0"},     {"LPT1:", "/dev/lp0"},   {"LPT2", "/dev/lp1"},
        {"COM1", "/dev/ttyS0"},  {"COM2", "/dev/ttyS1"},   {"COM3", "/dev/ttyS2"},  {"COM4", "/dev/ttyS3"},
        {"PRN", "/dev/lp0"},     {"COM5", "COM5"},         {"/tmp/x", "/tmp/x"},    {"LPT1 ", "LPT1 "},
        {"a;rm -rf ~", "a;rm -rf ~"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(print::resolvePort(QString::fromUtf8(r.port), map), QString::fromUtf8(r.path)) << r.port;
    }
    // A custom map is used on its own: its LPT1 entry is found case-insensitively from "Lpt1", and
    // COM1, absent from it, resolves to itself.
    print::PortMap custom{{QStringLiteral("LPT1"), QStringLiteral("/srv/zebra")}};
    EXPECT_EQ(print::resolvePort(QStringLiteral("Lpt1"), custom), QStringLiteral("/srv/zebra"));
    EXPECT_EQ(print::resolvePort(QStringLiteral("COM1"), custom), QStringLiteral("COM1"));
}

// The existing file is longer than the new data, so reading back exactly the five written bytes
// shows that open truncates rather than overwriting in place.
TEST(PortWriter, FileIsTruncatedAndWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("port.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents that are longer");
    }
    print::PortWriter w;
    ASSERT_TRUE(w.open(path));
    ASSERT_TRUE(w.write(QByteArray("^XA\r\n")));
    ASSERT_TRUE(w.close());
    EXPECT_EQ(readAll(path), QByteArray("^XA\r\n"));

    // A device path is never created.
    print::PortWriter device;
    // With false as the second argument the path must not be created: a missing name fails with
    // ENOENT and leaves no file, while an existing file still opens and is truncated to the single
    // byte "B".
    EXPECT_FALSE(device.open(dir.filePath(QStringLiteral("lp9")), false));
    EXPECT_EQ(device.error(), ENOENT);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("lp9"))));
    ASSERT_TRUE(device.open(path, false));
    ASSERT_TRUE(device.write("B"));
    ASSERT_TRUE(device.close());
    EXPECT_EQ(readAll(path), QByteArray("B"));
}

TEST(PortWriter, FifoStandsForADevice) {
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("lp0")));
    // The FIFO plays the printer device; mode 0600 limits it to the current user.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    // No reader: the open fails at once instead of hanging.
    print::PortWriter lonely;
    // With no reader on the FIFO the open is expected to fail at once with ENXIO, the error a
    // nonblocking write-open of a reader-less FIFO gives.
    EXPECT_FALSE(lonely.open(QFile::decodeName(fifo)));
    EXPECT_EQ(lonely.error(), ENXIO);

    // The reader opens nonblocking so this open does not wait for a writer; the drain thread later
    // clears O_NONBLOCK so its reads block until data or end of file.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    print::PortWriter w;
    ASSERT_TRUE(w.open(QFile::decodeName(fifo)));
    // 200000 bytes plus the three-byte prefix exceed what a pipe buffers, so write has to wait for
    // the drain thread instead of reporting a short or failed write.
    QByteArray big(200000, 'z');  // more than the pipe holds: the writer must block, not fail
    big.prepend("^XA");
    QByteArray got;
    // The loop ends only when read returns 0, which happens after the writer closes, so close must
    // come before join or the join never returns.
    std::thread drain([&] {
        ::fcntl(reader, F_SETFL, 0);
        char buf[8192];
        ssize_t n;
        while ((n = ::read(reader, buf, sizeof buf)) > 0) got.append(buf, n);
    });
    EXPECT_TRUE(w.write(big));
    EXPECT_TRUE(w.close());
    drain.join();
    ::close(reader);
    // got is written only by the drain thread and read here after join, so no lock is needed.
    EXPECT_EQ(got, big);
}

TEST(PortWriter, UnwritablePathsFail) {
    QTemporaryDir dir;
    // Three failing targets: a path under missing folders, an empty path and a folder; each must
    // set a nonzero error and refuse any later write.
    for (const QString& path : {dir.filePath(QStringLiteral("missing/dir/file")), QString(), dir.path()}) {
        print::PortWriter w;
        EXPECT_FALSE(w.open(path)) << path.toStdString();
        EXPECT_NE(w.error(), 0);
        EXPECT_FALSE(w.write("x"));
    }
}

// Each row pairs text with the Windows-1252 bytes toCodePage is expected to give with no code page
// named: each unmappable character becomes one '?', a surrogate pair counts as one character, a
// lone surrogate also gives one '?', and empty text gives empty bytes.
TEST(CodePage, Windows1252ByDefault) {
    const struct {
        const char16_t* text;
        QByteArray bytes;
    } rows[] = {
        {u"ABC", QByteArray("ABC")},
        {u"Parâmetro ç", QByteArray("Par\xe2metro \xe7")},
        {u"€‚ƒ„…†‡ˆ‰Š", QByteArray("\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8a")},
        {u"中x", QByteArray("?x")},
        {u"a\U0001F600b", QByteArray("a?b")},  // a surrogate pair is one character
        {u"\xD800", QByteArray("?")},          // a lone surrogate
        {u"", QByteArray()},
    };
    for (const auto& r : rows) {
        const QString text = QString::fromUtf16(r.text);
        EXPECT_EQ(print::toCodePage(text), r.bytes) << text.toStdString();
    }
    // Decoding maps 0x80 back to the euro sign, and a byte with no character in the page becomes
    // U+FFFD.
    EXPECT_EQ(print::fromCodePage(QByteArray("Par\xe2metro \x80")), QStringLiteral("Parâmetro €"));
    EXPECT_EQ(print::fromCodePage(QByteArray("a\x81" "b")), QString::fromUtf16(u"a\xFFFD" "b"));
    // 5000 copies of é plus one unmappable character must give 5001 bytes ending in '?', and the
    // first 5000 must decode back to é, so long input is converted in full both ways.
    const QString longText = QString(5000, QChar(u'é')) + QStringLiteral("中");
    const QByteArray longBytes = print::toCodePage(longText);
    ASSERT_EQ(longBytes.size(), 5001);
    EXPECT_EQ(longBytes.back(), '?');
    EXPECT_EQ(print::fromCodePage(longBytes).left(5000), QString(5000, QChar(u'é')));
}

TEST(CodePage, ConfiguredCodePage) {
    // A named code page is used when given: UTF-8 gives multi-byte sequences, ISO-8859-1 has no
    // euro sign so it gives '?', and an unknown name is expected not to fail, giving 0xE9 for é.
    EXPECT_EQ(print::toCodePage(QStringLiteral("ação"), QStringLiteral("UTF-8")), QByteArray("a\xc3\xa7\xc3\xa3o"));
    EXPECT_EQ(print::toCodePage(QStringLiteral("€"), QStringLiteral("ISO-8859-1")), QByteArray("?"));
    EXPECT_EQ(print::toCodePage(QStringLiteral("é"), QStringLiteral("no-such-page")), QByteArray("\xe9"));
    EXPECT_EQ(print::fromCodePage(QByteArray("\xe9"), QStringLiteral("ISO-8859-1")), QStringLiteral("é"));
}

TEST(TextPrinter, LinesDrawnIntoTheConfiguredPdf) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    // The output file is process-wide, so it is reset to empty once the document is printed,
    // sending later printing back to the real default printer.
    print::setTextPrinterOutputFile(pdf);
    QStringList lines;
    // 120 lines of 10-point text exceed one page, which the form-feed check below depends on.
    for (int i = 0; i < 120; ++i) lines << QStringLiteral("LINHA %1 ETIQUETA").arg(i);
    ASSERT_TRUE(print::printTextLines(lines, QStringLiteral("Etiqueta")));
    print::setTextPrinterOutputFile(QString());
    ASSERT_TRUE(QFile::exists(pdf));

    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // The test skips rather than fails when pdftotext cannot run; -layout keeps each drawn line
    // intact and "-" writes the text to standard output, where pages are separated by form feeds.
    if (!p.waitForFinished(20000) || p.exitCode() != 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not available";
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("LINHA 0 ETIQUETA")));
    EXPECT_TRUE(text.contains(QStringLiteral("LINHA 119 ETIQUETA")));
    EXPECT_TRUE(text.contains(QChar(u'\f'))) << "120 lines need more than one page";
}

// One cupsd and two raw listeners serve every test in the suite; SetUpTestSuite records whether
// cupsd started and whether the queues were set up, and SetUp turns the first failure into a skip
// and the second into a failure.
class Spooler : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cupsd_ = new print::testing::Cupsd;
        started_ = cupsd_->start(&why_);
        if (!started_) return;
        listenerA_ = new print::testing::RawPrinterListener;
        listenerB_ = new print::testing::RawPrinterListener;
        QString err;
        // The queues and listeners are paired crosswise, ALPHA_Q to listener B and
        // ZEBRA_GENERIC_TEST to listener A; the && chain stops at the first failing step, leaving
        // that step's message in err.
        ready_ = cupsd_->addRawQueue(QStringLiteral("ALPHA_Q"), QStringLiteral("socket://127.0.0.1:%1").arg(listenerB_->port()), &err) &&
                 cupsd_->addRawQueue(QStringLiteral("ZEBRA_GENERIC_TEST"), QStringLiteral("socket://127.0.0.1:%1").arg(listenerA_->port()), &err) &&
                 cupsd_->setDefault(QStringLiteral("ALPHA_Q"), &err);
        if (!ready_) why_ = err;
    }
    static void TearDownTestSuite() {
        // Deleting a null pointer does nothing, so this also runs correctly when cupsd failed to
        // start and the listeners were never created.
        delete cupsd_;
        delete listenerA_;
        delete listenerB_;
        cupsd_ = nullptr;
    }
    void SetUp() override {
        if (!started_) GTEST_SKIP() << "cupsd cannot start on this machine: " << why_.toStdString();
        ASSERT_TRUE(ready_) << why_.toStdString();
    }
    static print::testing::Cupsd* cupsd_;
    static print::testing::RawPrinterListener* listenerA_;  // ZEBRA_GENERIC_TEST
    static print::testing::RawPrinterListener* listenerB_;  // ALPHA_Q, the default
    static bool started_;
    static bool ready_;
    static QString why_;
};
print::testing::Cupsd* Spooler::cupsd_ = nullptr;
print::testing::RawPrinterListener* Spooler::listenerA_ = nullptr;
print::testing::RawPrinterListener* Spooler::listenerB_ = nullptr;
bool Spooler::started_ = false;
bool Spooler::ready_ = false;
QString Spooler::why_;

TEST_F(Spooler, DestinationsInListOrderAndTheDefault) {
    // Expects the queues in the order shown, ALPHA_Q first, and ALPHA_Q as the default chosen in
    // SetUpTestSuite.
    EXPECT_EQ(print::destinations(), (QStringList{QStringLiteral("ALPHA_Q"), QStringLiteral("ZEBRA_GENERIC_TEST")}));
    EXPECT_EQ(print::defaultDestination(), QStringLiteral("ALPHA_Q"));
}

TEST_F(Spooler, RawDocumentArrivesUnchangedUnderItsTitle) {
    // The listener keeps jobs from earlier tests, so the count before printing is the baseline for
    // waiting for exactly one more job.
    const int before = listenerA_->received().size();
    // An explicit length is given so the array does not stop at the embedded \x00; the UTF-8,
    // control and 0xFF bytes check that nothing is converted on the way.
    QByteArray data("^XA^FO50,50^FDa\xc3\xa7\xc3\xa3o\x01\x00\xff^FS^XZ", 27);
    const print::SpoolResult r = print::printRaw(QStringLiteral("ZEBRA_GENERIC_TEST"), QStringLiteral("Spooler Document Name"), data);
    ASSERT_TRUE(r.ok()) << r.error;
    const QList<QByteArray> jobs = listenerA_->waitForJobs(before + 1);
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(jobs.last(), data);
    // The title is read back from cupsd by the job id printRaw returned, checking that the
    // document name becomes the job title.
    EXPECT_EQ(cupsd_->jobTitle(QStringLiteral("ZEBRA_GENERIC_TEST"), r.jobId), QStringLiteral("Spooler Document Name"));
}

TEST_F(Spooler, UnknownDestinationGivesTheCupsError) {
    // An unknown queue must fail with a nonzero error and job id 0, and SpoolJob::open must refuse
    // it as well.
    const print::SpoolResult r = print::printRaw(QStringLiteral("NO_SUCH_QUEUE"), QStringLiteral("x"), "y");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.jobId, 0);
    EXPECT_NE(r.error, 0);
    print::SpoolJob job;
    EXPECT_FALSE(job.open(QStringLiteral("NO_SUCH_QUEUE")));
}

TEST_F(Spooler, SpoolFileJobArrivesByteForByteAndNeverOverwrites) {
    QTemporaryDir dir;
    const QString label = dir.filePath(QStringLiteral("etiqueta_1"));
    QByteArray bytes;
    // i * 7 with an odd multiplier runs through all 256 byte values in every 256 steps, so the
    // comparison catches any byte that is changed on the way.
    for (int i = 0; i < 70000; ++i) bytes.append(static_cast<char>(i * 7));
    {
        QFile f(label);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const int before = listenerA_->received().size();
    {
        print::SpoolJob job;
        ASSERT_TRUE(job.open(QStringLiteral("ZEBRA_GENERIC_TEST")));
        // The steps run in order: open the queue, addJob creates the job and gives it an id,
        // copyToSpool copies the file in, schedule releases the job; a second copy of the same
        // file fails with EEXIST instead of replacing the first.
        ASSERT_TRUE(job.addJob(QStringLiteral("etiqueta_1")));
        ASSERT_GT(job.jobId(), 0);
        ASSERT_TRUE(job.copyToSpool(label));
        // The same spool file a second time: refused.
        EXPECT_FALSE(job.copyToSpool(label));
        EXPECT_EQ(job.error(), EEXIST);
        ASSERT_TRUE(job.schedule()) << job.error();
        // Once scheduled, the spool file is expected to be gone.
        EXPECT_FALSE(QFile::exists(job.spoolFile()));
    }
    const QList<QByteArray> jobs = listenerA_->waitForJobs(before + 1);
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(jobs.last(), bytes);
}

// A job that is never scheduled is expected to be canceled when its SpoolJob is destroyed at the
// end of the block, and its spool file removed.
TEST_F(Spooler, UnscheduledJobIsCancelled) {
    int id = 0;
    QString spool;
    {
        print::SpoolJob job;
        ASSERT_TRUE(job.open(QStringLiteral("ZEBRA_GENERIC_TEST")));
        ASSERT_TRUE(job.addJob(QStringLiteral("dropped")));
        id = job.jobId();
        // Copying from a missing source must fail with ENOENT, leaving the job unscheduled.
        EXPECT_FALSE(job.copyToSpool(QStringLiteral("/nonexistent/etiqueta")));
        EXPECT_EQ(job.error(), ENOENT);
        spool = job.spoolFile();
    }
    EXPECT_FALSE(QFile::exists(spool));
    EXPECT_EQ(cupsd_->jobState(QStringLiteral("ZEBRA_GENERIC_TEST"), id), QStringLiteral("canceled"));
}

}  // namespace
