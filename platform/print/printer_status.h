#pragma once
// A label printer's host status: the answer to "~HS", three frames each between STX and ETX. The
// flags that keep a printer from printing are read from it; the rest is ignored.
// Thread contract: value types and pure functions.

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace print {

struct PrinterStatus {
    bool paperOut = false;
    bool paused = false;
    bool bufferFull = false;
    bool corruptRam = false;
    bool underTemperature = false;
    bool overTemperature = false;
    bool headOpen = false;
    bool ribbonOut = false;
    int formatsInBuffer = 0;

    // Nothing keeps the printer from printing.
    bool ready() const {
        return !(paperOut || paused || bufferFull || corruptRam || underTemperature || overTemperature || headOpen ||
                 ribbonOut);
    }
    bool operator==(const PrinterStatus&) const = default;
};

// The query a printer answers with its host status.
inline QByteArray hostStatusQuery() { return QByteArrayLiteral("~HS"); }

// How many bytes of `data` make a whole answer (the third frame's ETX and the line end after it, when
// already there); 0 while the answer is not whole yet.
qsizetype hostStatusLength(const QByteArray& data);

// The status in a whole answer; nothing when the first two frames are not there or malformed.
std::optional<PrinterStatus> parseHostStatus(const QByteArray& answer);

// The answer a printer in `status` gives (the printer emulator of the tests speaks it).
QByteArray formatHostStatus(const PrinterStatus& status);

}  // namespace print
