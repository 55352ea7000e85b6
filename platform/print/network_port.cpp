/*
 * Parses printer addresses and drives one non-blocking TCP connection to a label printer.
 * parseNetworkAddress checks a designation with portNumber, isHostName and isIpv6.
 * NetworkPort::connect resolves and connects; then send pushes bytes through writeAll, queryStatus
 * asks for the host status on the same socket, and acknowledged and drain track how much the
 * printer has taken. written_ and acknowledged_ count bytes for the current connection only;
 * connect resets them, and acknowledged combines them with the kernel's send queue. Every wait
 * goes through waitFor, so the flag set with setCancel is heard while connecting, reading a status
 * and draining.
 */
#include "platform/print/network_port.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <cerrno>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace print {

namespace {

constexpr quint16 kRawPort = 9100;

// Accepts one to five ASCII digits with a value from 1 to 65535; the code-point check rejects
// digits of other scripts that isDigit accepts. "99999" passes the length and digit checks but
// fails the range; "0" and "+1" are rejected.
std::optional<quint16> portNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 5) return std::nullopt;
    for (const QChar c : text) {
        if (!c.isDigit() || c.unicode() > 127) return std::nullopt;
    }
    const int n = text.toInt();
    if (n < 1 || n > 65535) return std::nullopt;
    return static_cast<quint16>(n);
}

// Letters, digits, underscore, dot and hyphen, neither starting nor ending with a dot or hyphen,
// at most 253 characters; dotted IPv4 addresses pass too, while a colon never does.
bool isHostName(const QString& host) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_.-]*[A-Za-z0-9_])?$"));
    return host.size() <= 253 && name.match(host).hasMatch();
}

// Only a literal IPv6 address passes; nothing is resolved here.
bool isIpv6(const QString& host) {
    in6_addr a{};
    return ::inet_pton(AF_INET6, host.toLatin1().constData(), &a) == 1;
}

}  // namespace

QString NetworkAddress::text() const {
    // Only an IPv6 host can hold a colon, since isHostName refuses one, so the brackets keep the
    // port separable.
    const QString h = host.contains(u':') ? u'[' + host + u']' : host;
    return h + u':' + QString::number(port);
}

std::optional<NetworkAddress> parseNetworkAddress(const QString& designation) {
    QString rest = designation.trimmed();
    const bool scheme = rest.startsWith(QStringLiteral("tcp://"), Qt::CaseInsensitive);
    if (scheme) rest = rest.mid(6);
    if (rest.endsWith(u'/') && scheme) rest.chop(1);
    if (rest.isEmpty()) return std::nullopt;

    QString host;
    QString port;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0) return std::nullopt;
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (after.isEmpty()) {
            if (!scheme) return std::nullopt;
        } else if (after.startsWith(u':')) {
            port = after.mid(1);
        } else {
            return std::nullopt;
        }
        if (!isIpv6(host)) return std::nullopt;
    } else {
        // The first colon splits, so an unbracketed IPv6 address such as "fe80::1" leaves ":1" as
        // the port, which portNumber rejects.
        const qsizetype colon = rest.indexOf(u':');
        if (colon < 0) {
            if (!scheme) return std::nullopt;
            host = rest;
        } else {
            host = rest.left(colon);
            port = rest.mid(colon + 1);
        }
        if (!isHostName(host)) return std::nullopt;
    }
    NetworkAddress a;
    a.host = host;
    if (port.isEmpty()) {
        if (!scheme) return std::nullopt;
        a.port = kRawPort;
    } else {
        const auto n = portNumber(port);
        if (!n) return std::nullopt;
        a.port = *n;
    }
    return a;
}

NetworkPort::NetworkPort(NetworkAddress address, Timeouts timeouts) : address_(std::move(address)), timeouts_(timeouts) {}

NetworkPort::~NetworkPort() { close(); }

// One Deadline covers every address getaddrinfo returns, so five addresses share connectMs rather
// than getting it each. A refused address moves on to the next one; a timeout or cancel ends the
// loop because the time is spent. lastError keeps the failure of the last address tried.
bool NetworkPort::connect() {
    close();
    error_ = 0;
    nameError_.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray host = address_.host.toUtf8();
    const QByteArray service = QByteArray::number(address_.port);
    const int rc = ::getaddrinfo(host.constData(), service.constData(), &hints, &found);
    if (rc != 0) {
        nameError_ = QString::fromLocal8Bit(::gai_strerror(rc));
        // Resolver codes are not errno values, so every code but EAI_SYSTEM maps to EHOSTUNREACH
        // and the resolver's text goes to nameError_.
        error_ = rc == EAI_SYSTEM ? errno : EHOSTUNREACH;
        return false;
    }
    const Deadline deadline(timeouts_.connectMs);
    int lastError = ECONNREFUSED;
    for (addrinfo* ai = found; ai && fd_ < 0; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int rcConnect;
        do {
            rcConnect = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        } while (rcConnect < 0 && errno == EINTR);
        // The socket is non-blocking, so connect usually returns EINPROGRESS; writability then
        // ends the attempt, and SO_ERROR tells whether it succeeded.
        if (rcConnect < 0 && errno == EINPROGRESS) {
            switch (waitFor(fd, POLLOUT, deadline, cancel_)) {
            case WaitResult::Ready: {
                int soError = 0;
                socklen_t len = sizeof soError;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
                rcConnect = soError == 0 ? 0 : -1;
                lastError = soError;
                break;
            }
            case WaitResult::TimedOut: lastError = ETIMEDOUT; break;
            case WaitResult::Cancelled: lastError = ECANCELED; break;
            case WaitResult::Failed: lastError = errno; break;
            }
        } else if (rcConnect < 0) {
            lastError = errno;
        }
        if (rcConnect == 0) {
            // One segment per label: a label must not wait for the acknowledgement of the one before.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
            fd_ = fd;
        } else {
            ::close(fd);
            if (lastError == ETIMEDOUT || lastError == ECANCELED) break;
        }
    }
    ::freeaddrinfo(found);
    if (fd_ < 0) {
        error_ = lastError;
        return false;
    }
    // acknowledged() works from written_, so counts left from an earlier connection would skew it.
    written_ = 0;
    acknowledged_ = 0;
    return true;
}

// Polls without waiting. Data the printer sent unasked is read and dropped, and the loop polls
// again, so a close that follows such data is still seen. Nothing pending means the peer has not
// gone.
bool NetworkPort::peerGone() {
    if (fd_ < 0) return true;
    for (;;) {
        pollfd p{fd_, static_cast<short>(POLLIN | POLLRDHUP), 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        if (p.revents & (POLLERR | POLLHUP | POLLRDHUP)) return true;
        char buf[512];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0) return errno != EAGAIN && errno != EINTR;
    }
}

bool NetworkPort::send(const QByteArray& bytes) {
    if (fd_ < 0) {
        error_ = ENOTCONN;
        return false;
    }
    const int fd = fd_;
    // MSG_NOSIGNAL turns a dropped connection into EPIPE instead of SIGPIPE; writeAll adds each
    // byte taken to written_, also when it fails part way.
    error_ = writeAll(fd, bytes.constData(), bytes.size(), timeouts_.writeMs, cancel_,
                      [fd](const char* data, size_t size) { return ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT); },
                      &written_);
    return error_ == 0;
}

// Reads until nothing is queued; recv returning 0 or an error also ends the loop.
void NetworkPort::discardInput() {
    char buf[512];
    while (::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

NetworkPort::Status NetworkPort::queryStatus(PrinterStatus* status) {
    if (fd_ < 0) {
        error_ = ENOTCONN;
        return Status::Failed;
    }
    // A late answer to an earlier query must not pass for this one.
    discardInput();
    if (!send(hostStatusQuery())) return Status::Failed;
    // Unlike a write limit, this deadline is not restarted by arriving bytes: statusMs bounds the
    // whole answer.
    const Deadline deadline(timeouts_.statusMs);
    QByteArray answer;
    for (;;) {
        switch (waitFor(fd_, POLLIN, deadline, cancel_)) {
        case WaitResult::Ready: break;
        case WaitResult::TimedOut: return Status::NoAnswer;
        case WaitResult::Cancelled: error_ = ECANCELED; return Status::Failed;
        case WaitResult::Failed: error_ = errno; return Status::Failed;
        }
        char buf[512];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) {
            error_ = ECONNRESET;
            return Status::Failed;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            error_ = errno;
            return Status::Failed;
        }
        answer.append(buf, n);
        // hostStatusLength is nonzero only once all three frames have arrived.
        if (hostStatusLength(answer) > 0) {
            const auto parsed = parseHostStatus(answer);
            if (!parsed) return Status::NoAnswer;  // not an answer this code can read: no status
            if (status) *status = *parsed;
            return Status::Answered;
        }
    }
}

// SIOCOUTQ gives the bytes still in the send queue, which the peer has not acknowledged, so
// acknowledged is written_ minus that: 1000 written with 300 queued gives 700. qMax keeps the
// value from moving back.
qint64 NetworkPort::acknowledged() {
    if (fd_ < 0) return acknowledged_;
    // After a reset the kernel drops the send queue: what was acknowledged before is all there is.
    tcp_info info{};
    socklen_t len = sizeof info;
    if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 || info.tcpi_state == TCP_CLOSE) return acknowledged_;
    int pending = 0;
    if (::ioctl(fd_, SIOCOUTQ, &pending) != 0) return acknowledged_;
    acknowledged_ = qMax(acknowledged_, written_ - pending);
    return acknowledged_;
}

bool NetworkPort::drain() {
    if (fd_ < 0) {
        error_ = ENOTCONN;
        return false;
    }
    // The limit restarts with each progress, so it catches a stall, not a long drain; with writeMs
    // 0 or less it never expires.
    Deadline deadline(timeouts_.writeMs);
    qint64 last = acknowledged();
    while (last < written_) {
        // Wakes up when the connection drops; otherwise looks again in a few milliseconds.
        const Deadline slice(5);
        short revents = 0;
        // A timed-out slice is the normal case here; only a cancel ends the wait.
        if (waitFor(fd_, POLLRDHUP, slice, cancel_, &revents) == WaitResult::Cancelled) {
            error_ = ECANCELED;
            return false;
        }
        if (revents & (POLLERR | POLLHUP | POLLRDHUP)) {
            // A drop that comes after the last byte was acknowledged still counts as success.
            const qint64 now = acknowledged();
            if (now >= written_) return true;
            error_ = ECONNRESET;
            return false;
        }
        const qint64 now = acknowledged();
        if (now > last) {
            last = now;
            deadline.restart();
        } else if (deadline.expired()) {
            error_ = ETIMEDOUT;
            return false;
        }
    }
    return true;
}

// Does nothing when already closed; fd_ at -1 makes isOpen false and the other methods report
// ENOTCONN.
void NetworkPort::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace print
