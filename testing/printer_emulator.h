#pragma once
// A network label printer on the loopback interface, for tests and benchmarks: it takes raw bytes on
// a port of its own (bound to port 0), answers the host status query "~HS" with the flags it is
// given, and on demand drops a connection or stalls (stops reading and answering). What arrived is
// kept per connection, the status queries taken out.
//
//   ztest::PrinterEmulator printer;
//   printer.setStatus({.paperOut = true});
//   ... send to printer.address() ...
//   EXPECT_EQ(printer.received(), expected);
//
// Thread contract: every member may be called from any thread; the emulator serves its connections
// on a thread of its own.

#include "platform/print/printer_status.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ztest {

class PrinterEmulator {
public:
    struct Options {
        bool ipv6 = false;       // listen on [::1] instead of 127.0.0.1
        int receiveBuffer = 0;   // SO_RCVBUF of its connections (0: the system's)
        bool keepBytes = true;   // false: count the bytes only (benchmarks)
    };
    PrinterEmulator();
    explicit PrinterEmulator(Options options);
    ~PrinterEmulator();
    PrinterEmulator(const PrinterEmulator&) = delete;
    PrinterEmulator& operator=(const PrinterEmulator&) = delete;

    bool listening() const { return port_ != 0; }
    quint16 port() const { return port_; }
    // "127.0.0.1:PORT" or "[::1]:PORT".
    QString address() const;

    void setStatus(const print::PrinterStatus& status);
    // false: a printer that does not speak status (the query is read and ignored).
    void setAnswersStatus(bool answers);
    // The next connection that has taken this many bytes (queries not counted) is closed by the
    // printer; once.
    void dropAfter(qint64 bytes);
    // A stalled printer reads nothing and answers nothing until it is let go.
    void setStalled(bool stalled);

    // Bytes per connection, in order of connection; and all of them joined.
    QList<QByteArray> connections();
    QByteArray received();
    qint64 receivedCount();
    int connectionCount();
    int statusQueries();
    // Wait (up to timeoutMs) until that many bytes have arrived / connections were accepted.
    bool waitForBytes(qint64 count, int timeoutMs = 10000);
    bool waitForConnections(int count, int timeoutMs = 10000);

private:
    struct Connection {
        int fd = -1;
        QByteArray bytes;    // what it took, queries taken out
        QByteArray carry;    // the start of a query split between two reads
        qint64 count = 0;
    };
    void run();
    void take(Connection& c, const char* data, qsizetype size);
    void closeConnection(Connection& c);

    Options options_;
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    quint16 port_ = 0;
    std::thread thread_;

    std::mutex m_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool stalled_ = false;
    bool answers_ = true;
    qint64 dropAfter_ = 0;
    print::PrinterStatus status_;
    std::vector<Connection> connections_;
    qint64 total_ = 0;
    int queries_ = 0;
};

}  // namespace ztest
