#pragma once
// Splits ZPL bytes into commands. A command is a prefix (format "^" or control "~", both changeable
// with ^CC/~CC and ^CT/~CT), a two-character name (upper-cased) and the parameter bytes up to the next
// prefix. Carriage returns and line feeds between and inside commands carry no meaning and are dropped.
//
// Thread contract: one tokenizer per thread.

#include <QByteArray>

namespace zpl {

struct Command {
    char prefix = '^';    // '^' for format commands, '~' for control commands (after any prefix change)
    bool control = false;
    QByteArray name;      // two characters, upper-case ("FO", "A0", "A@", "BC"); shorter at the end of input
    QByteArray params;    // raw bytes after the name, CR/LF removed
    int line = 1;         // line of the prefix in the input
};

class Tokenizer {
public:
    explicit Tokenizer(const QByteArray& data) : data_(data) {}

    // The next command; false at the end of input. Bytes before the first prefix are skipped.
    bool next(Command& cmd);

    // ^CC / ~CC, ^CT / ~CT, ^CD / ~CD take effect from the next command on.
    void setFormatPrefix(char c) { format_ = c; }
    void setControlPrefix(char c) { control_ = c; }
    void setDelimiter(char c) { delimiter_ = c; }
    char delimiter() const { return delimiter_; }

private:
    const QByteArray& data_;
    qsizetype pos_ = 0;
    int line_ = 1;
    char format_ = '^';
    char control_ = '~';
    char delimiter_ = ',';
};

}  // namespace zpl
