#include "platform/print/port.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace print {

namespace {

// Holds SIGPIPE back for the calling thread while a FIFO or device is written, and drops the one the
// write raised, so that a reader going away is an EPIPE of that write and nothing else. Only this
// thread's mask changes, and only for the write: the process's disposition (the host's) stays.
class SigpipeHold {
public:
    explicit SigpipeHold(bool active) : active_(active) {
        if (!active_) return;
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeHold() {
        if (!active_) return;
        if (!wasPending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec now{0, 0};
                while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
                }
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHold(const SigpipeHold&) = delete;
    SigpipeHold& operator=(const SigpipeHold&) = delete;

private:
    bool active_;
    bool wasPending_ = false;
    sigset_t pipe_{};
    sigset_t old_{};
};

}  // namespace

PortMap defaultPortMap() {
    return PortMap{
        {QStringLiteral("LPT1"), QStringLiteral("/dev/lp0")},
        {QStringLiteral("LPT2"), QStringLiteral("/dev/lp1")},
        {QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0")},
        {QStringLiteral("COM2"), QStringLiteral("/dev/ttyS1")},
        {QStringLiteral("COM3"), QStringLiteral("/dev/ttyS2")},
        {QStringLiteral("COM4"), QStringLiteral("/dev/ttyS3")},
        {QStringLiteral("PRN"), QStringLiteral("/dev/lp0")},
    };
}

PathKind pathKind(const QString& path) {
    struct stat st {};
    const QByteArray native = path.toLocal8Bit();
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0) return PathKind::Missing;
    return S_ISREG(st.st_mode) ? PathKind::File : PathKind::Stream;
}

QString resolvePort(const QString& port, const PortMap& map) {
    QString key = port.toUpper();
    if (key.endsWith(u':')) {
        key.chop(1);
    }
    const auto it = map.constFind(key);
    return it == map.constEnd() ? port : it.value();
}

PortWriter::~PortWriter() {
    if (fd_ >= 0) {
        close();
    }
}

bool PortWriter::open(const QString& path, bool create) {
    if (fd_ >= 0) {
        close();
    }
    error_ = 0;
    const QByteArray native = path.toLocal8Bit();
    if (native.isEmpty()) {
        error_ = ENOENT;
        return false;
    }
    // Non-blocking: a FIFO without reader gives ENXIO instead of hanging the worker, and a full
    // FIFO or a busy device makes the writes wait in poll(2), where the timeout and the cancel flag
    // are heard. O_TRUNC empties a regular file and is ignored by FIFOs and devices.
    int fd;
    do {
        fd = ::open(native.constData(), O_WRONLY | O_TRUNC | (create ? O_CREAT : 0) | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                    0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    struct stat st {};
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    fd_ = fd;
    return true;
}

bool PortWriter::write(const QByteArray& bytes) {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    const SigpipeHold hold(!regular_);
    const int fd = fd_;
    error_ = writeAll(fd, bytes.constData(), bytes.size(), timeoutMs_, cancel_,
                      [fd](const char* data, size_t size) { return ::write(fd, data, size); });
    return error_ == 0;
}

bool PortWriter::close() {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        error_ = errno;
        return false;
    }
    return true;
}

}  // namespace print
