/*
 * Draws plain text lines onto a QPrinter, either the system's default printer or a PDF file set
 * process-wide through setTextPrinterOutputFile. The output path lives in a function-local static
 * guarded by a mutex, and every reader copies it under the lock. TextPrinterStream collects text
 * between open and close and hands it to printTextLines at close, once assign has found a current
 * printer.
 */
#include "platform/print/text_printer.h"

#include <QFont>
#include <QFontMetrics>
#include <QMutex>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace print {
namespace {

QMutex& outputMutex() {
    static QMutex m;
    return m;
}

QString& outputFile() {
    static QString path;
    return path;
}

}  // namespace

void setTextPrinterOutputFile(const QString& pdfPath) {
    QMutexLocker lock(&outputMutex());
    outputFile() = pdfPath;
}

QString textPrinterOutputFile() {
    QMutexLocker lock(&outputMutex());
    return outputFile();
}

QString currentPrinterName() {
    // A configured PDF takes precedence, so the name is "PDF" even when no real printer is
    // installed.
    if (!textPrinterOutputFile().isEmpty()) return QStringLiteral("PDF");
    return QPrinterInfo::defaultPrinterName();
}

bool printTextLines(const QStringList& lines, const QString& documentName) {
    // Read once, so a concurrent change of the output file cannot switch destinations partway
    // through a document.
    const QString pdf = textPrinterOutputFile();
    QPrinter printer(QPrinter::ScreenResolution);
    if (!pdf.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    } else {
        const QString name = QPrinterInfo::defaultPrinterName();
        if (name.isEmpty()) return false;
        printer.setPrinterName(name);
    }
    if (!documentName.isEmpty()) printer.setDocName(documentName);
    if (!printer.isValid()) return false;

    QPainter painter;
    if (!painter.begin(&printer)) return false;
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(10);
    painter.setFont(font);
    const QFontMetrics fm(painter.font());
    const int lineHeight = fm.lineSpacing();
    const int pageHeight = painter.viewport().height();
    int y = fm.ascent();
    for (const QString& line : lines) {
        // The second test keeps at least one line on every page: right after a reset y equals the
        // ascent, so the next line is always drawn before another page can start.
        if (y > pageHeight && y > fm.ascent()) {
            if (!printer.newPage()) {
                painter.end();
                return false;
            }
            y = fm.ascent();
        }
        painter.drawText(0, y, line);
        y += lineHeight;
    }
    return painter.end();
}

TextPrinterStream::TextPrinterStream() = default;
TextPrinterStream::~TextPrinterStream() = default;

bool TextPrinterStream::assign() {
    assigned_ = !currentPrinterName().isEmpty();
    return assigned_;
}

bool TextPrinterStream::open(const QString& documentName) {
    if (!assigned_) return false;
    documentName_ = documentName;
    text_.clear();
    open_ = true;
    return true;
}

bool TextPrinterStream::write(const QString& text) {
    if (!open_) return false;
    text_ += text;
    return true;
}

bool TextPrinterStream::close() {
    if (!open_) return false;
    open_ = false;
    // text_ is cleared before printing, so a failed print leaves the stream closed with nothing
    // kept to resend.
    QString t = text_;
    text_.clear();
    // CRLF and lone CR both become LF, then one trailing newline is dropped, so "a\nb\n" prints
    // two lines rather than a blank third; empty text still prints one empty line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    if (t.endsWith(u'\n')) t.chop(1);
    return printTextLines(t.split(u'\n'), documentName_);
}

}  // namespace print
