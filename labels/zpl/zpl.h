#pragma once
// ZPL renderer: the bytes a label printer would receive in, one image per label (^XA ... ^XZ) out,
// drawn at the printer's resolution, with the warnings a layout designer needs (commands skipped,
// values clipped) and the errors that make a label untrustworthy (unterminated label, input refused).
//
// Thread contract: free functions without shared mutable state; callable from any thread once a
// QGuiApplication exists (text needs the font database). Each call owns its images.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zpl {

// Inputs beyond these are refused or clipped with a message, never trusted.
struct Limits {
    qsizetype maxInputBytes = 8 * 1024 * 1024;  // refused above
    int maxSideDots = 16000;                    // label width/height clipped to this
    qint64 maxAreaDots = 40'000'000;            // label height clipped so that width * height fits
    int maxLabels = 1000;                       // labels after this are not rendered (warned)
    int maxFieldChars = 4096;                   // field data clipped
    int maxGraphicBytes = 4 * 1024 * 1024;      // one stored or inline graphic
};

struct RenderOptions {
    int dpmm = 8;          // 6, 8, 12 or 24 dots per millimetre
    double widthMm = 0;    // > 0: the media width, overrides ^PW
    double heightMm = 0;   // > 0: the media length, overrides ^LL
    Limits limits;
};

// One rendered label. `image` is white paper with black dots (Format_RGB32), sized
// width x height dots; null when the label could not be drawn at all.
struct Label {
    QImage image;
    int copies = 1;        // ^PQ
    int number = 0;        // 1-based position in the input
};

struct RenderResult {
    std::vector<Label> labels;
    QStringList warnings;  // commands skipped, values clipped: the label still renders
    QStringList errors;    // malformed input: the output cannot be trusted
    bool ok() const { return errors.isEmpty(); }
};

// Renders every label of `zpl`. Graphics stored with ~DG live for the whole call, as in a
// printer's memory. Never throws for bad input: problems land in warnings and errors.
RenderResult render(const QByteArray& zpl, const RenderOptions& options = {});

// As render(), handing each label to `sink` as soon as it is drawn instead of keeping them (the
// command-line tool writes and forgets each one). `sink` returns false to stop. Returned
// `labels` stays empty.
RenderResult render(const QByteArray& zpl, const RenderOptions& options,
                    const std::function<bool(Label&&)>& sink);

// Supported resolutions.
bool isSupportedDpmm(int dpmm);

}  // namespace zpl
