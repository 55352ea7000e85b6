#pragma once
// Printer ports: DOS device names mapped to device paths, and a writer that opens a path, a FIFO or a
// character device for writing. A port name is only ever handed to open(2); it never reaches a shell.
// Thread contract: PortWriter belongs to one thread; the free functions are pure.

#include "platform/print/io_wait.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace print {

// DOS name (upper case, no colon) -> device path.
using PortMap = QMap<QString, QString>;

// LPT1 -> /dev/lp0, LPT2 -> /dev/lp1, COM1..COM4 -> /dev/ttyS0..3, PRN -> /dev/lp0.
PortMap defaultPortMap();

// The path a port designation opens: a DOS name of the map (any case, an optional trailing colon)
// gives its device; any other text is a path, unchanged.
QString resolvePort(const QString& port, const PortMap& map);

// What a path is now: a regular file (or nothing yet, so a file would be made), or a FIFO or device.
enum class PathKind { File, Missing, Stream };
PathKind pathKind(const QString& path);

class PortWriter {
public:
    PortWriter() = default;
    ~PortWriter();
    PortWriter(const PortWriter&) = delete;
    PortWriter& operator=(const PortWriter&) = delete;

    // A write that makes no progress for this long fails with ETIMEDOUT (0: no limit, the default).
    void setWriteTimeout(int ms) { timeoutMs_ = ms; }
    // Read while a write waits; when it says so the write fails with ECANCELED.
    void setCancel(CancelFn cancel) { cancel_ = std::move(cancel); }

    // A regular file is emptied, and created when `create` is set (a device path is never created).
    // A FIFO with no reader or a device that is not ready fails at once rather than blocking the caller.
    bool open(const QString& path, bool create = true);
    // All bytes, or false. A FIFO whose reader went away fails with EPIPE: the calling thread never
    // gets SIGPIPE and the process's signal handling is left as it was.
    bool write(const QByteArray& bytes);
    bool close();  // false when the close reports an error
    bool isOpen() const { return fd_ >= 0; }
    bool isRegularFile() const { return regular_; }
    // errno of the last failed step (0 when none).
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
    bool regular_ = false;
    int timeoutMs_ = 0;
    CancelFn cancel_;
};

}  // namespace print
