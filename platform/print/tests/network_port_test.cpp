// Network printers and the port writer's faults: designations, the host status answer, a TCP printer
// emulated on loopback (status, drops, stalls), and FIFOs whose reader goes away or stops reading.

#include "platform/print/network_port.h"
#include "platform/print/port.h"
#include "platform/print/printer_status.h"
#include "testing/printer_emulator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using print::NetworkAddress;
using print::NetworkPort;
using print::PrinterStatus;

TEST(NetworkAddress, DesignationsOfNetworkPrinters) {
    const struct {
        const char* text;
        const char* host;
        int port;
    } good[] = {
        {"tcp://10.0.0.5:9100", "10.0.0.5", 9100},
        {"10.0.0.5:9100", "10.0.0.5", 9100},
        {"TCP://Zebra-01:6101", "Zebra-01", 6101},
        {"tcp://zebra.plant.local", "zebra.plant.local", 9100},
        {"tcp://zebra/", "zebra", 9100},
        {" zebra_2:9100 ", "zebra_2", 9100},
        {"[::1]:9100", "::1", 9100},
        {"tcp://[fe80::1]", "fe80::1", 9100},
        {"tcp://[2001:db8::7]:65535", "2001:db8::7", 65535},
    };
    for (const auto& r : good) {
        const auto a = print::parseNetworkAddress(QString::fromUtf8(r.text));
        ASSERT_TRUE(a.has_value()) << r.text;
        EXPECT_EQ(a->host, QString::fromUtf8(r.host)) << r.text;
        EXPECT_EQ(a->port, r.port) << r.text;
    }
    // text() gives a canonical form: scheme dropped, default port written out, IPv6 brackets kept.
    EXPECT_EQ(print::parseNetworkAddress(QStringLiteral("[::1]:9100"))->text(), QStringLiteral("[::1]:9100"));
    EXPECT_EQ(print::parseNetworkAddress(QStringLiteral("tcp://zebra"))->text(), QStringLiteral("zebra:9100"));

    // Paths, DOS names, queues and broken addresses are no network printers.
    for (const char* bad : {"", "LPT1", "LPT1:", "COM1", "PRN", "TSPRN", "GENERIC", "etiquetas.prn", "/tmp/a:9100",
                            "./zebra:9100", "C:\\zebra", "cups:ZEBRA", "zebra:", "zebra:0", "zebra:70000", "zebra:91a",
                            "zebra:+91", "::1:9100", "[::1]", "[zz]:9100", "[::1]9100", "a b:9100", "tcp://",
                            "tcp://:9100", "-zebra:9100", "zebra-:9100", "z\xc3\xa9:9100"}) {
        // Rejected cases include port 0 and ports above 65535, ports with non-digits or a sign,
        // unbracketed or empty IPv6, an empty host, a hyphen at either end of the name, a space
        // and a non-ASCII name.
        EXPECT_FALSE(print::parseNetworkAddress(QString::fromUtf8(bad)).has_value()) << bad;
    }
}

// Each flag is set alone: ready() must turn false, the formatted answer must be complete at its
// own length, and parsing must give back an equal status, formatsInBuffer included.
TEST(PrinterStatus, EachFlagReadFromTheAnswer) {
    const std::pair<const char*, bool PrinterStatus::*> flags[] = {
        {"paperOut", &PrinterStatus::paperOut},       {"paused", &PrinterStatus::paused},
        {"bufferFull", &PrinterStatus::bufferFull},   {"corruptRam", &PrinterStatus::corruptRam},
        {"underTemperature", &PrinterStatus::underTemperature}, {"overTemperature", &PrinterStatus::overTemperature},
        {"headOpen", &PrinterStatus::headOpen},       {"ribbonOut", &PrinterStatus::ribbonOut},
    };
    // A default status has no flag set and counts as ready.
    EXPECT_TRUE(PrinterStatus{}.ready());
    for (const auto& [name, member] : flags) {
        PrinterStatus s;
        s.*member = true;
        s.formatsInBuffer = 7;
        EXPECT_FALSE(s.ready()) << name;
        const QByteArray answer = print::formatHostStatus(s);
        EXPECT_EQ(print::hostStatusLength(answer), answer.size()) << name;
        const auto parsed = print::parseHostStatus(answer);
        ASSERT_TRUE(parsed.has_value()) << name;
        EXPECT_EQ(*parsed, s) << name;
    }
}

TEST(PrinterStatus, AnswerFromAPrinterManual) {
    // Paper out and head up, 2 formats waiting; the answer arrives in pieces.
    const QByteArray answer =
        "\x02" "030,1,0,1245,002,0,0,0,000,0,0,0" "\x03\r\n"
        "\x02" "001,0,1,0,1,2,6,0,00000000,1,000" "\x03\r\n"
        "\x02" "1234,0" "\x03\r\n";
    // Every prefix, up to one that still lacks the last frame's end byte and line break, reports
    // 0: not yet complete.
    for (qsizetype cut = 0; cut < answer.size() - 2; ++cut) {
        EXPECT_EQ(print::hostStatusLength(answer.left(cut)), 0) << cut;
    }
    // With a following command appended, the length still stops at the answer's end, leaving the
    // rest unconsumed.
    EXPECT_EQ(print::hostStatusLength(answer + "^XA"), answer.size());
    const auto s = print::parseHostStatus(answer);
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->paperOut);
    EXPECT_TRUE(s->headOpen);
    EXPECT_FALSE(s->paused);
    EXPECT_FALSE(s->ribbonOut);
    EXPECT_EQ(s->formatsInBuffer, 2);
    // Frames that are not a status answer.
    EXPECT_FALSE(print::parseHostStatus("\x02" "x" "\x03\x02" "y" "\x03\x02" "z" "\x03").has_value());
    EXPECT_FALSE(print::parseHostStatus("^XA^XZ").has_value());
}

// Numbered labels, so order and loss show in a byte-for-byte comparison.
QByteArray etiqueta(int i) {
    return QByteArray("^XA^FO40,30^A0N,40,40^FDMaterial ") + QByteArray::number(i) + "^FS^XZ\r\n";
}

// Short limits keep the timeout tests within a few seconds.
NetworkPort::Timeouts curtos() { return {2000, 400, 300}; }

// The emulator's address is taken to parse; the value is read without a check.
NetworkAddress enderecoDe(const ztest::PrinterEmulator& p) { return *print::parseNetworkAddress(p.address()); }

// Bytes must arrive in order on one connection, with a single status query: sending neither
// reconnects nor queries per label.
TEST(NetworkPort, ThousandLabelsOnOneConnectionInOrder) {
    ztest::PrinterEmulator impressora;
    ASSERT_TRUE(impressora.listening());
    NetworkPort porta(enderecoDe(impressora), curtos());
    ASSERT_TRUE(porta.connect()) << porta.error();
    QByteArray esperado;
    PrinterStatus estado;
    ASSERT_EQ(porta.queryStatus(&estado), NetworkPort::Status::Answered);
    EXPECT_TRUE(estado.ready());
    for (int i = 1; i <= 1000; ++i) {
        ASSERT_TRUE(porta.send(etiqueta(i))) << i;
        esperado += etiqueta(i);
    }
    // drain succeeds once every written byte is acknowledged, which the next check confirms.
    ASSERT_TRUE(porta.drain());
    EXPECT_EQ(porta.acknowledged(), porta.written());
    ASSERT_TRUE(impressora.waitForBytes(esperado.size()));
    EXPECT_EQ(impressora.connectionCount(), 1);
    EXPECT_EQ(impressora.received(), esperado);
    EXPECT_EQ(impressora.statusQueries(), 1);
}

TEST(NetworkPort, StatusFlagsAndAPrinterThatDoesNotSpeakStatus) {
    ztest::PrinterEmulator impressora;
    NetworkPort porta(enderecoDe(impressora), curtos());
    ASSERT_TRUE(porta.connect());
    PrinterStatus pedido;
    pedido.paperOut = true;
    pedido.headOpen = true;
    impressora.setStatus(pedido);
    PrinterStatus lido;
    ASSERT_EQ(porta.queryStatus(&lido), NetworkPort::Status::Answered);
    EXPECT_EQ(lido, pedido);

    // A printer that ignores the status query yields NoAnswer only after the 300 ms wait.
    impressora.setAnswersStatus(false);
    const auto antes = std::chrono::steady_clock::now();
    EXPECT_EQ(porta.queryStatus(&lido), NetworkPort::Status::NoAnswer);
    EXPECT_GE(std::chrono::steady_clock::now() - antes, std::chrono::milliseconds(300));
    // The connection stays usable, and a query never reaches the printed bytes.
    ASSERT_TRUE(porta.send("^XA^XZ"));
    ASSERT_TRUE(impressora.waitForBytes(6));
    EXPECT_EQ(impressora.received(), QByteArray("^XA^XZ"));
}

TEST(NetworkPort, ADroppedConnectionIsSeenBeforeTheNextLabel) {
    ztest::PrinterEmulator impressora;
    // The emulator closes the connection after reading exactly three labels.
    impressora.dropAfter(etiqueta(1).size() * 3);
    NetworkPort porta(enderecoDe(impressora), curtos());
    ASSERT_TRUE(porta.connect());
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(porta.send(etiqueta(i)));
    ASSERT_TRUE(impressora.waitForBytes(etiqueta(1).size() * 3));
    // The printer closed after reading everything: every byte was acknowledged before it went.
    for (int i = 0; i < 100 && !porta.peerGone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(porta.peerGone());
    EXPECT_EQ(porta.acknowledged(), porta.written());
    // Reconnecting opens a second connection, which the emulator records apart from the first.
    ASSERT_TRUE(porta.connect());
    ASSERT_TRUE(porta.send(etiqueta(4)));
    ASSERT_TRUE(impressora.waitForBytes(etiqueta(1).size() * 4));
    EXPECT_EQ(impressora.connections(), (QList<QByteArray>{etiqueta(1) + etiqueta(2) + etiqueta(3), etiqueta(4)}));
}

TEST(NetworkPort, AStalledPrinterTimesOutAndCancelIsHeard) {
    ztest::PrinterEmulator::Options o;
    // A small receive buffer and a stalled reader let a 4 MiB send fill the socket buffers and
    // stop progressing.
    o.receiveBuffer = 4096;
    ztest::PrinterEmulator impressora(o);
    impressora.setStalled(true);
    NetworkPort porta(enderecoDe(impressora), curtos());
    ASSERT_TRUE(porta.connect());
    const QByteArray grande(4 * 1024 * 1024, 'x');
    const auto antes = std::chrono::steady_clock::now();
    EXPECT_FALSE(porta.send(grande));
    EXPECT_EQ(porta.error(), ETIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(5));
    // Part of what was written never reached the printer, so acknowledgement lags.
    EXPECT_LT(porta.acknowledged(), porta.written());
    PrinterStatus estado;
    EXPECT_NE(porta.queryStatus(&estado), NetworkPort::Status::Answered);

    // Per the send comment below, 0 removes the write limit, so only the cancel flag, set after
    // 200 ms, ends the send with ECANCELED; drain then fails as well.
    NetworkPort outra(enderecoDe(impressora), {2000, 0, 300});
    std::atomic<bool> parar{false};
    outra.setCancel([&] { return parar.load(); });
    ASSERT_TRUE(outra.connect());
    std::thread cancela([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        parar = true;
    });
    EXPECT_FALSE(outra.send(grande));  // no write limit: only the cancel ends it
    cancela.join();
    EXPECT_EQ(outra.error(), ECANCELED);
    EXPECT_FALSE(outra.drain());
}

TEST(NetworkPort, RefusedUnknownAndIpv6) {
    // The emulator is destroyed at the block's end, so its port no longer listens and connecting
    // is refused.
    quint16 fechada = 0;
    {
        ztest::PrinterEmulator some;
        fechada = some.port();
    }
    NetworkPort recusada({QStringLiteral("127.0.0.1"), fechada}, curtos());
    EXPECT_FALSE(recusada.connect());
    EXPECT_EQ(recusada.error(), ECONNREFUSED);

    // Names under .invalid do not resolve, so the failure is a name error.
    NetworkPort desconhecida({QStringLiteral("no-such-printer.invalid"), 9100}, curtos());
    EXPECT_FALSE(desconhecida.connect());
    EXPECT_FALSE(desconhecida.nameError().isEmpty());

    // A host name: every address it has is tried until one answers.
    ztest::PrinterEmulator v4;
    // localhost may list an IPv6 address first while the emulator listens on IPv4, so success
    // needs the later addresses tried.
    NetworkPort nome({QStringLiteral("localhost"), v4.port()}, curtos());
    ASSERT_TRUE(nome.connect()) << nome.error();
    ASSERT_TRUE(nome.send("^XA^XZ"));
    ASSERT_TRUE(v4.waitForBytes(6));

    ztest::PrinterEmulator::Options o;
    o.ipv6 = true;
    ztest::PrinterEmulator v6(o);
    // Skipped rather than failed where the machine has no IPv6 loopback.
    if (!v6.listening()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    NetworkPort porta(enderecoDe(v6), curtos());
    ASSERT_TRUE(porta.connect()) << porta.error();
    ASSERT_TRUE(porta.send("^XA^XZ"));
    ASSERT_TRUE(v6.waitForBytes(6));
    EXPECT_EQ(v6.received(), QByteArray("^XA^XZ"));
}

// ---- FIFOs -----------------------------------------------------------------------------------

struct Fifo {
    // dir is declared before path, so path is built inside an existing folder; the FIFO goes away
    // with the folder.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("lp0"));
    Fifo() { ::mkfifo(QFile::encodeName(path).constData(), 0600); }
};

// Passing a null set only reads the calling thread's mask.
bool sigpipeBlockedHere() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

// Without the guard this test process would die of SIGPIPE (exit 141), the default disposition.
TEST(PortWriterFaults, AReaderThatGoesAwayIsAnErrorNotASignal) {
    struct sigaction before {};
    sigaction(SIGPIPE, nullptr, &before);
    // Required at the start, otherwise the test could not show that the writer handles SIGPIPE.
    ASSERT_EQ(before.sa_handler, SIG_DFL);
    Fifo fifo;
    // A reader must exist before the writer opens; O_NONBLOCK lets this open return without a
    // writer.
    const int reader = ::open(QFile::encodeName(fifo.path).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    print::PortWriter w;
    ASSERT_TRUE(w.open(fifo.path, false));
    ASSERT_TRUE(w.write("^XA^XZ\r\n"));
    ::close(reader);
    // With its only reader closed, the write fails with EPIPE instead of killing the process.
    EXPECT_FALSE(w.write("^XA^XZ\r\n"));
    EXPECT_EQ(w.error(), EPIPE);
    EXPECT_TRUE(w.close());
    // The process's disposition and this thread's mask are as they were; no SIGPIPE is left pending.
    struct sigaction after {};
    sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
    EXPECT_FALSE(sigpipeBlockedHere());
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);

    // A thread that blocks SIGPIPE itself keeps it blocked.
    std::thread([&] {
        // This thread blocks SIGPIPE itself, and the writer must leave it blocked after its own
        // write.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int r = ::open(QFile::encodeName(fifo.path).constData(), O_RDONLY | O_NONBLOCK);
        print::PortWriter again;
        ASSERT_TRUE(again.open(fifo.path, false));
        ::close(r);
        EXPECT_FALSE(again.write("x"));
        EXPECT_EQ(again.error(), EPIPE);
        EXPECT_TRUE(sigpipeBlockedHere());
    }).join();
}

TEST(PortWriterFaults, AReaderThatStopsReadingTimesOutOrIsCancelled) {
    Fifo fifo;
    // Held open but not read, so the pipe fills.
    const int reader = ::open(QFile::encodeName(fifo.path).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const QByteArray label(1024 * 1024, 'z');  // more than the pipe holds
    {
        print::PortWriter w;
        // A 300 ms limit; the write must fail with ETIMEDOUT well within 3 s.
        w.setWriteTimeout(300);
        ASSERT_TRUE(w.open(fifo.path, false));
        const auto antes = std::chrono::steady_clock::now();
        EXPECT_FALSE(w.write(label));
        EXPECT_EQ(w.error(), ETIMEDOUT);
        EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(3));
    }
    // Empties the pipe between cases; the nonblocking read returns -1 once empty, ending the loop.
    char buf[65536];
    while (::read(reader, buf, sizeof buf) > 0) {
    }
    {
        print::PortWriter w;  // no limit: only the cancel flag ends the wait
        std::atomic<bool> parar{false};
        w.setCancel([&] { return parar.load(); });
        ASSERT_TRUE(w.open(fifo.path, false));
        // Sets the flag after 150 ms while the write is blocked on the full pipe.
        std::thread cancela([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            parar = true;
        });
        EXPECT_FALSE(w.write(label));
        cancela.join();
        EXPECT_EQ(w.error(), ECANCELED);
    }
    // A slow reader is no stalled one: each byte taken restarts the limit.
    while (::read(reader, buf, sizeof buf) > 0) {
    }
    // Takes 4096 bytes about every 2 ms: 256 KiB is 64 reads, so gaps stay far below 300 ms and
    // the write must succeed.
    std::atomic<bool> fim{false};
    std::thread lento([&] {
        while (!fim) {
            (void)!::read(reader, buf, 4096);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    print::PortWriter w;
    w.setWriteTimeout(300);
    ASSERT_TRUE(w.open(fifo.path, false));
    EXPECT_TRUE(w.write(QByteArray(256 * 1024, 'y'))) << w.error();
    fim = true;
    lento.join();
    ::close(reader);
}

}  // namespace
