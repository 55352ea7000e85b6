#pragma once
// Readable Qt values in GoogleTest failure messages (otherwise QString prints as raw bytes).
// Include it in a test file instead of writing a PrintTo of one's own.

#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
