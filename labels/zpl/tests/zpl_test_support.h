#pragma once
// Test support for the renderer: one label rendered, its ink measured, its barcodes read back by the
// decoders of Debian (zbarimg, dmtxread, ZXingReader) from a PNG file.

#include "labels/zpl/zpl.h"

#include <QRect>
#include <QString>

namespace zpl::testing {

// The first label of `zpl` (null image when none) and the whole result.
Label renderOne(const QByteArray& zpl, RenderResult* result = nullptr, const RenderOptions& options = {});

// The smallest rectangle holding every black dot; empty when the image is blank.
QRect inkBox(const QImage& image);
int inkCount(const QImage& image, const QRect& area = {});

// What a decoder reads from the image, written to a temporary PNG. Tools: "zbarimg" (its --raw
// output, one symbol a line), "dmtxread", "dmtxread-gs1" (FNC1 as GS), "ZXingReader" (the bytes it read).
QByteArray decode(const QImage& image, const QString& tool);

}  // namespace zpl::testing
