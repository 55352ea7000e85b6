// Cutting a script into statements, the way SQL*Plus reads one: the script is tokenized once and
// each statement's kind comes from its first words (the same classification prepare() uses).

#include "platform/oracle/engine.h"

#include "platform/oracle/own_statements.h"
#include "platform/oracle/sql/tokenizer.h"

namespace oracle {

using sql::Token;
using sql::TokenKind;

namespace {

bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The text of [begin, end) without the blanks around it.
std::string_view trimmedLine(std::string_view script, std::size_t begin, std::size_t end) {
    std::string_view l = script.substr(begin, end - begin);
    while (!l.empty() && isLineBlank(l.front())) l.remove_prefix(1);
    while (!l.empty() && isLineBlank(l.back())) l.remove_suffix(1);
    return l;
}

bool aloneOnItsLine(std::string_view script, std::size_t at) {
    std::size_t ls = script.rfind('\n', at);
    ls = ls == std::string_view::npos ? 0 : ls + 1;
    std::size_t le = script.find('\n', at);
    if (le == std::string_view::npos) le = script.size();
    return trimmedLine(script, ls, le) == "/";
}

}  // namespace

std::vector<std::string> splitScript(std::string_view script) {
    std::vector<std::string> out;
    std::vector<Token> toks = sql::tokenize(script);
    std::size_t base = 0;  // offset of toks' text in the script (re-tokenized after a cut inside a token)
    std::size_t i = 0;
    auto skipComments = [&] {
        while (toks[i].isComment()) ++i;
    };
    for (skipComments(); toks[i].kind != TokenKind::End; skipComments()) {
        const std::size_t start = base + toks[i].offset;
        detail::Classified what = detail::classify(detail::leadOf(toks, i));
        if (what.endsAtSlash) {
            // PL/SQL: up to a line holding only "/" (a line, as SQL*Plus reads it, whatever it is inside)
            std::size_t end = script.size(), next = script.size();
            for (std::size_t lineStart = start; lineStart < script.size();) {
                std::size_t nl = script.find('\n', lineStart);
                std::size_t le = nl == std::string_view::npos ? script.size() : nl;
                if (lineStart > start && trimmedLine(script, lineStart, le) == "/") {
                    end = lineStart;
                    next = le;
                    break;
                }
                lineStart = le + 1;
            }
            out.emplace_back(script.substr(start, end - start));
            while (toks[i].kind != TokenKind::End && base + toks[i].offset < next) ++i;
            if (i > 0 && base + toks[i - 1].offset + toks[i - 1].length > next) {
                // the "/" line was inside a string or comment: read on from the cut
                toks = sql::tokenize(script.substr(next));
                base = next;
                i = 0;
            }
            continue;
        }
        // SQL: up to the first ";" outside strings and comments, or a line holding only "/"
        std::size_t end = script.size();
        for (; toks[i].kind != TokenKind::End; ++i) {
            if (toks[i].isOp(";") || (toks[i].isOp("/") && aloneOnItsLine(script, base + toks[i].offset))) {
                end = base + toks[i].offset;
                ++i;
                break;
            }
        }
        std::string_view stmt = script.substr(start, end - start);
        while (!stmt.empty() && (stmt.back() == ' ' || stmt.back() == '\n' || stmt.back() == '\r' || stmt.back() == '\t'))
            stmt.remove_suffix(1);
        if (!stmt.empty()) out.emplace_back(stmt);
    }
    return out;
}

}  // namespace oracle
