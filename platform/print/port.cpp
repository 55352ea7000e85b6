#include "platform/print/port.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace print {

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
    // Non-blocking open: a FIFO without reader gives ENXIO instead of hanging the worker.
    // A regular file is cut to what was written when it is closed rather than truncated here:
    // truncating to zero makes ext4 flush the data on close, one disk write per label.
    int fd;
    do {
        fd = ::open(native.constData(), O_WRONLY | (create ? O_CREAT : 0) | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    struct stat st {};
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    written_ = 0;
    fd_ = fd;
    return true;
}

bool PortWriter::write(const QByteArray& bytes) {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno;
            return false;
        }
        p += n;
        left -= n;
        written_ += n;
    }
    return true;
}

bool PortWriter::close() {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (regular_ && ::ftruncate(fd, written_) != 0) {
        error_ = errno;
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        error_ = errno;
        return false;
    }
    return true;
}

}  // namespace print
