#pragma once
// Barcode symbols of the ZPL barcode commands, encoded by libzint: what each command's parameters
// and field data mean (subsets and FNC1 of Code 128, GS1 element strings, QR switches, Data Matrix
// escapes), turned into zint input, and zint's modules read back for drawing.
//
// Thread contract: free functions, any thread.

#include <QByteArray>
#include <QString>

#include <vector>

namespace zpl {

// Modules of an encoded symbol: rows x width, each row one byte per module (1 = bar).
struct Symbol {
    int width = 0;
    int rows = 0;
    std::vector<QByteArray> modules;
    QString text;            // human-readable interpretation
    bool twoWidths = false;  // narrow/wide symbology (Code 39, Interleaved 2 of 5): wide runs scale by ^BY's ratio
    QString error;           // not empty: nothing to draw
    QString warning;         // drawn, but something was adjusted
};

enum class Kind { Code128, Code39, Ean13, Ean8, UpcA, UpcE, Interleaved2of5, Qr, DataMatrix, Pdf417 };

// The command's own options, beyond orientation, height and interpretation line.
struct SymbolOptions {
    char mode = 'N';         // ^BC mode: N, U, A, D
    bool checkDigit = false; // ^B3 mod 43, ^B2 mod 10
    int qrModel = 2;
    int dmColumns = 0, dmRows = 0, dmQuality = 200;
    char dmEscape = '_';
    int pdfSecurity = 0, pdfColumns = 0, pdfRows = 0;
    bool pdfTruncated = false;
};

Symbol encode(Kind kind, const QByteArray& data, const SymbolOptions& options);

// GS1 element strings as libzint takes them ("[01]...[10]...") from AIs written one after another, with
// GS (0x1D) after each element of variable length (the FNC1 separator). False when they do not parse.
bool gs1Bracketed(const QByteArray& elements, QByteArray& out);

}  // namespace zpl
