#pragma once
// Text printing on the current printer: the default printer of the system (CUPS' default
// destination), or a PDF file when one is configured (tests, previews). Lines are drawn one under
// the other in a fixed-pitch font, new pages as needed.
// Thread contract: any thread (Qt allows painting on a QPrinter outside the GUI thread); the
// configured output file is process-wide.

#include <QString>
#include <QStringList>

namespace print {

// Empty: the real default printer.
void setTextPrinterOutputFile(const QString& pdfPath);
QString textPrinterOutputFile();

// The current printer's name ("" when none is installed and no output file is configured).
QString currentPrinterName();

// Prints `lines` as one document; false when the printer cannot be opened or drawn on.
bool printTextLines(const QStringList& lines, const QString& documentName = QString());

// A text file bound to the current printer, in the steps of one: open, write text (line breaks
// start new lines), close (the page is drawn and sent). Each step reports failure.
class TextPrinterStream {
public:
    TextPrinterStream();
    ~TextPrinterStream();
    TextPrinterStream(const TextPrinterStream&) = delete;
    TextPrinterStream& operator=(const TextPrinterStream&) = delete;

    bool assign();  // false when there is no current printer
    bool open(const QString& documentName = QString());
    bool write(const QString& text);
    bool close();

private:
    bool assigned_ = false;
    bool open_ = false;
    QString documentName_;
    QString text_;
};

}  // namespace print
