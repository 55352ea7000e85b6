#pragma once
// A label printer on the network: raw bytes over one TCP connection (port 9100 by custom), and the
// printer's host status asked on the same connection. The designation is "tcp://HOST:PORT",
// "tcp://HOST" (port 9100) or "HOST:PORT"; IPv6 addresses go in brackets ("[fe80::1]:9100").
// Thread contract: a NetworkPort belongs to one thread at a time; parseNetworkAddress is pure.

#include "platform/print/io_wait.h"
#include "platform/print/printer_status.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace print {

struct NetworkAddress {
    QString host;  // a name, an IPv4 address or an IPv6 address (no brackets)
    quint16 port = 0;
    // "host:port", "[v6]:port".
    QString text() const;
    bool operator==(const NetworkAddress&) const = default;
};

// The network address a port designation names; nothing for anything else (a path, a DOS name).
std::optional<NetworkAddress> parseNetworkAddress(const QString& designation);

struct NetworkTimeouts {
    int connectMs = 5000;  // to connect, all addresses of the name together
    int writeMs = 15000;   // without progress while writing, or while the printer takes the bytes
    int statusMs = 2000;   // for the whole answer to a status query
};

class NetworkPort {
public:
    using Timeouts = NetworkTimeouts;

    explicit NetworkPort(NetworkAddress address, Timeouts timeouts = {});
    ~NetworkPort();
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    // Read while connecting, writing or waiting; true ends the step with ECANCELED.
    void setCancel(CancelFn cancel) { cancel_ = std::move(cancel); }
    const NetworkAddress& address() const { return address_; }

    // Connects (closing a connection still open). False: error() holds errno (ETIMEDOUT after the
    // connect timeout), or nameError() is set when the name could not be resolved.
    bool connect();
    bool isOpen() const { return fd_ >= 0; }
    // The printer closed or reset the connection (seen without waiting). Bytes it sent unasked are
    // dropped on the way.
    bool peerGone();
    // All bytes, or false (EPIPE or ECONNRESET when the connection dropped, ETIMEDOUT when the
    // printer took nothing for the write timeout, ECANCELED). Never raises SIGPIPE.
    bool send(const QByteArray& bytes);

    enum class Status { Answered, NoAnswer, Failed };
    // Asks for the host status and reads the answer. NoAnswer: nothing whole within the status
    // timeout (the connection stays usable); Failed: the connection broke (error()).
    Status queryStatus(PrinterStatus* status);

    // Bytes sent on this connection, and how many of them the printer has acknowledged (after the
    // connection dropped: as many as it had acknowledged before).
    qint64 written() const { return written_; }
    qint64 acknowledged();
    // Waits until the printer has acknowledged every byte sent; false when it stops taking them
    // for the write timeout, the connection drops, or the wait is cancelled (error()).
    bool drain();

    void close();
    int error() const { return error_; }
    // gai_strerror text of a name that could not be resolved; empty otherwise.
    const QString& nameError() const { return nameError_; }

private:
    void discardInput();

    NetworkAddress address_;
    Timeouts timeouts_;
    CancelFn cancel_;
    int fd_ = -1;
    int error_ = 0;
    QString nameError_;
    qint64 written_ = 0;
    qint64 acknowledged_ = 0;
};

}  // namespace print
