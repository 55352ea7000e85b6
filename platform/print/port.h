#pragma once
// Printer ports: DOS device names mapped to device paths, and a writer that opens a path, a FIFO or a
// character device for writing. A port name is only ever handed to open(2); it never reaches a shell.
// Thread contract: PortWriter belongs to one thread; the free functions are pure.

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

class PortWriter {
public:
    PortWriter() = default;
    ~PortWriter();
    PortWriter(const PortWriter&) = delete;
    PortWriter& operator=(const PortWriter&) = delete;

    // A regular file is truncated, and created when `create` is set (a device path is never created).
    // A FIFO with no reader or a device that is not ready fails at once rather than blocking the caller.
    bool open(const QString& path, bool create = true);
    bool write(const QByteArray& bytes);  // all bytes, or false
    bool close();                         // false when the close reports an error
    bool isOpen() const { return fd_ >= 0; }
    // errno of the last failed step (0 when none).
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
    bool regular_ = false;
    long long written_ = 0;
};

}  // namespace print
