/*
 * Implements Tokenizer::next: from the saved position it skips to the next format or control
 * prefix, counting line feeds, then reads a two-character upper-cased name and the parameter bytes
 * up to the following prefix, dropping CR and LF. The position, the line count and the current
 * prefixes persist between calls, so a prefix change made through the setters applies from the
 * next scan on.
 */
#include "labels/zpl/tokenizer.h"

namespace zpl {

namespace {
// ASCII only: other bytes such as '@' in "A@" pass unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool Tokenizer::next(Command& cmd) {
    const qsizetype n = data_.size();
    const char* d = data_.constData();
    while (pos_ < n && d[pos_] != format_ && d[pos_] != control_) {
        if (d[pos_] == '\n') ++line_;
        ++pos_;
    }
    if (pos_ >= n) return false;

    cmd.prefix = d[pos_];
    // When both prefixes are set to the same character, the command counts as a format command.
    cmd.control = d[pos_] == control_ && d[pos_] != format_;
    cmd.line = line_;
    cmd.name.clear();
    cmd.params.clear();
    ++pos_;
    // The name: two characters, line breaks inside it skipped.
    while (pos_ < n && cmd.name.size() < 2) {
        const char c = d[pos_++];
        if (c == '\n') {
            ++line_;
            continue;
        }
        if (c == '\r') continue;
        cmd.name.append(upper(c));
    }
    // Prefix and delimiter changes take exactly one character, whatever it is.
    if (cmd.name == "CC" || cmd.name == "CT" || cmd.name == "CD") {
        while (pos_ < n && (d[pos_] == '\r' || d[pos_] == '\n')) {
            if (d[pos_] == '\n') ++line_;
            ++pos_;
        }
        // The one character is taken even when it is a prefix, so "^CC~" gives params "~"; at the
        // end of input params stays empty.
        if (pos_ < n) cmd.params.append(d[pos_++]);
        return true;
    }
    const qsizetype start = pos_;
    while (pos_ < n && d[pos_] != format_ && d[pos_] != control_) ++pos_;
    cmd.params.reserve(pos_ - start);
    for (qsizetype i = start; i < pos_; ++i) {
        const char c = d[i];
        if (c == '\n') {
            ++line_;
            continue;
        }
        if (c == '\r') continue;
        cmd.params.append(c);
    }
    return true;
}

}  // namespace zpl
