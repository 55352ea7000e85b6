#pragma once
// The workstation's ANSI code page (Windows-1252 unless configured otherwise) through iconv.
// Thread contract: free functions, safe from any thread (converters are cached per thread).

#include <QByteArray>
#include <QString>

namespace print {

inline QString defaultCodePage() { return QStringLiteral("WINDOWS-1252"); }

// A character the code page cannot hold becomes "?", as the ANSI conversion does. An unknown code
// page name falls back to Windows-1252.
QByteArray toCodePage(const QString& text, const QString& codePage = defaultCodePage());
// Bytes the code page does not define become U+FFFD.
QString fromCodePage(const QByteArray& bytes, const QString& codePage = defaultCodePage());

}  // namespace print
