#pragma once
// Field data to characters: ^FH hexadecimal escapes, the character sets of ^CI.
//
// Thread contract: free functions, any thread.

#include <QByteArray>
#include <QString>

namespace zpl {

// The value of a hexadecimal digit, or -1 for any other character.
inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Replaces each escape character followed by two hexadecimal digits with that byte. An escape
// character without two digits after it stays as it is.
QByteArray applyHexEscapes(const QByteArray& data, char escape);

// True for the ^CI values the renderer decodes: 0-13 (Zebra code page 850, 1-12 with their national
// characters), 27 (Windows-1252) and 28 (UTF-8).
bool isKnownCharset(int ci);

// Field bytes as the printer reads them under ^CI `ci` (unknown values read as code page 850).
QString decodeField(const QByteArray& data, int ci);

}  // namespace zpl
