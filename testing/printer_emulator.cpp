/*
 * Emulates a network printer on a loopback TCP port for tests. The constructor binds a free port
 * and starts one thread in run, which polls the listening socket, a wake pipe and each open
 * connection, accepting clients and handing received bytes to take. take removes host status
 * queries from the stream, answers each with the configured status and counts the rest as print
 * data. Shared state is guarded by m_, and changed_ is notified after each accept or read so
 * waitForBytes and waitForConnections can block until a count is reached; the destructor stops and
 * joins the thread before closing sockets.
 */
#include "testing/printer_emulator.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ztest {

namespace {
// Built once from print::hostStatusQuery and matched byte for byte in take.
const QByteArray kQuery = print::hostStatusQuery();
}  // namespace

PrinterEmulator::PrinterEmulator() : PrinterEmulator(Options{}) {}

// If any setup step fails the constructor returns before starting the thread, so nothing is ever
// accepted.
PrinterEmulator::PrinterEmulator(Options options) : options_(options) {
    const int family = options_.ipv6 ? AF_INET6 : AF_INET;
    listenFd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return;
    // Set on the listening socket before listen so accepted connections start with this receive
    // buffer; a small value makes a sender block sooner.
    if (options_.receiveBuffer > 0) {
        ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &options_.receiveBuffer, sizeof options_.receiveBuffer);
    }
    sockaddr_storage storage{};
    socklen_t len = 0;
    if (options_.ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *a;
    }
    // storage is zeroed, so the bind is to port 0 and the kernel picks a free port, which
    // getsockname then reads back into storage.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&storage), len) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&storage), &len) != 0 || ::pipe2(wakeFd_, O_CLOEXEC) != 0) {
        return;
    }
    port_ = ntohs(options_.ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                                : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    thread_ = std::thread([this] { run(); });
}

PrinterEmulator::~PrinterEmulator() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    // One byte in the pipe wakes poll at once instead of leaving stop_ unseen for up to 200 ms.
    if (wakeFd_[1] >= 0) (void)!::write(wakeFd_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    // After join no other thread touches connections_, so no lock is taken here.
    for (Connection& c : connections_) closeConnection(c);
    for (int fd : {listenFd_, wakeFd_[0], wakeFd_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

QString PrinterEmulator::address() const {
    return (options_.ipv6 ? QStringLiteral("[::1]:") : QStringLiteral("127.0.0.1:")) + QString::number(port_);
}

void PrinterEmulator::setStatus(const print::PrinterStatus& status) {
    std::lock_guard lock(m_);
    status_ = status;
}

void PrinterEmulator::setAnswersStatus(bool answers) {
    std::lock_guard lock(m_);
    answers_ = answers;
}

void PrinterEmulator::dropAfter(qint64 bytes) {
    std::lock_guard lock(m_);
    dropAfter_ = bytes;
}

// The wake makes run rebuild its poll set; a stalled emulator leaves connections out of poll, so
// their data stays in kernel buffers and the sender eventually blocks.
void PrinterEmulator::setStalled(bool stalled) {
    {
        std::lock_guard lock(m_);
        stalled_ = stalled;
    }
    (void)!::write(wakeFd_[1], "x", 1);
}

QList<QByteArray> PrinterEmulator::connections() {
    std::lock_guard lock(m_);
    QList<QByteArray> out;
    for (const Connection& c : connections_) out << c.bytes;
    return out;
}

QByteArray PrinterEmulator::received() {
    std::lock_guard lock(m_);
    QByteArray out;
    // Bytes are joined in connection order, with connections that have been closed still included.
    for (const Connection& c : connections_) out += c.bytes;
    return out;
}

qint64 PrinterEmulator::receivedCount() {
    std::lock_guard lock(m_);
    return total_;
}

int PrinterEmulator::connectionCount() {
    std::lock_guard lock(m_);
    return static_cast<int>(connections_.size());
}

int PrinterEmulator::statusQueries() {
    std::lock_guard lock(m_);
    return queries_;
}

bool PrinterEmulator::waitForBytes(qint64 count, int timeoutMs) {
    std::unique_lock lock(m_);
    // The predicate is checked under m_ before any wait, so a count already reached returns true
    // at once; a timeout gives false.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return total_ >= count; });
}

bool PrinterEmulator::waitForConnections(int count, int timeoutMs) {
    std::unique_lock lock(m_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return static_cast<int>(connections_.size()) >= count; });
}

void PrinterEmulator::closeConnection(Connection& c) {
    if (c.fd >= 0) {
        ::close(c.fd);
        c.fd = -1;
    }
}

// Under the lock: splits queries out of the stream and answers them.
void PrinterEmulator::take(Connection& c, const char* data, qsizetype size) {
    // A partial query carried from the previous read is put in front, so a query split across two
    // reads is still found.
    QByteArray in = c.carry;
    in.append(data, size);
    c.carry.clear();
    qsizetype from = 0;
    for (;;) {
        const qsizetype q = in.indexOf(kQuery, from);
        if (q < 0) break;
        // Bytes before each query count as print data; the query bytes themselves are neither kept
        // nor counted.
        const qsizetype n = q - from;
        if (options_.keepBytes) c.bytes.append(in.constData() + from, n);
        c.count += n;
        total_ += n;
        ++queries_;
        if (answers_) {
            const QByteArray answer = print::formatHostStatus(status_);
            (void)!::send(c.fd, answer.constData(), static_cast<size_t>(answer.size()), MSG_NOSIGNAL);
        }
        from = q + kQuery.size();
    }
    // A query cut by the end of this read waits for the rest.
    qsizetype keep = 0;
    // Finds the longest proper prefix of the query that ends the unconsumed bytes; for a 3-byte
    // query and a read ending in its first 2 bytes, keep is 2, and those bytes wait in carry,
    // counted as data only if the next read does not complete the query.
    for (qsizetype k = kQuery.size() - 1; k > 0; --k) {
        if (in.size() - from >= k && in.endsWith(kQuery.left(k))) {
            keep = k;
            break;
        }
    }
    const qsizetype n = in.size() - from - keep;
    if (options_.keepBytes) c.bytes.append(in.constData() + from, n);
    c.count += n;
    total_ += n;
    if (keep > 0) c.carry = in.right(keep);
}

void PrinterEmulator::run() {
    std::vector<char> buf(256 * 1024);
    for (;;) {
        // The poll set is rebuilt under the lock on every pass; which maps each poll entry from
        // index 2 on back to its connection, since closed connections (fd -1) are skipped.
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        {
            std::lock_guard lock(m_);
            if (stop_) return;
            fds.push_back({listenFd_, POLLIN, 0});
            fds.push_back({wakeFd_[0], POLLIN, 0});
            if (!stalled_) {
                for (size_t i = 0; i < connections_.size(); ++i) {
                    if (connections_[i].fd < 0) continue;
                    fds.push_back({connections_[i].fd, POLLIN, 0});
                    which.push_back(i);
                }
            }
        }
        // The 200 ms timeout rechecks stop_ and stalled_ even without a wake byte; timeouts and
        // poll errors both just loop.
        if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            (void)!::read(wakeFd_[0], drain, sizeof drain);
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard lock(m_);
                Connection c;
                c.fd = fd;
                connections_.push_back(std::move(c));
                changed_.notify_all();
            }
        }
        for (size_t k = 2; k < fds.size(); ++k) {
            // POLLHUP and POLLERR are also read, so the resulting 0 or error from recv closes the
            // connection.
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(fds[k].fd, buf.data(), buf.size(), MSG_DONTWAIT);
            std::lock_guard lock(m_);
            // The connection is looked up by index only after locking, because the accept above
            // may have grown connections_ and moved its elements.
            Connection& c = connections_[which[k - 2]];
            if (n <= 0) {
                // EAGAIN and EINTR leave the connection open for the next poll.
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) closeConnection(c);
                continue;
            }
            take(c, buf.data(), n);
            // dropAfter_ is cleared when it fires, so only the first connection to reach the count
            // is closed; the bytes of that read are still recorded, and the closed connection
            // stays in connections_.
            if (dropAfter_ > 0 && c.count >= dropAfter_) {
                dropAfter_ = 0;
                closeConnection(c);
            }
            changed_.notify_all();
        }
    }
}

}  // namespace ztest
