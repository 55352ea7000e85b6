#pragma once
// Graphics of ~DG, ^GF and ^XG: ZPL's hexadecimal image data (with its run-length compression) or
// base64 (":B64:") and zlib-compressed base64 (":Z64:") data, decoded to a one-bit image.
//
// Thread contract: free functions, any thread.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace zpl {

// A graphic of `totalBytes` bytes, `bytesPerRow` a row (8 dots a byte, first dot in the high bit).
// Returns a Format_Mono image (index 1 = dot) or a null image with `error` set. Data shorter than
// the graphic leaves the rest blank.
QImage decodeGraphic(const QByteArray& data, int totalBytes, int bytesPerRow, QString& error);

}  // namespace zpl
