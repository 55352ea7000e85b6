/*
 * Turns the bytes of a ZPL field into text. applyHexEscapes rewrites escape sequences into raw
 * bytes, and decodeField then reads bytes by ^CI number: 28 as UTF-8, 27 through a CP1252 table,
 * and anything else through a CP850 table. For ^CI 1 to 12 a national set is also laid over twelve
 * ASCII positions. The two tables are built once through iconv and shared through function-local
 * statics.
 */
#include "labels/zpl/text.h"

#include <iconv.h>

#include <array>
#include <mutex>

namespace zpl {

namespace {

using Table = std::array<char16_t, 256>;

// The 256 characters of a single-byte code page, read once through iconv; bytes it does not define
// become U+FFFD.
Table buildTable(const char* codePage) {
    // Zero-initialised. Every entry is then set in the loop.
    Table t{};
    // If iconv_open fails, the upper 128 entries keep U+FFFD.
    iconv_t cd = iconv_open("UTF-16LE", codePage);
    for (int b = 0; b < 256; ++b) {
        t[size_t(b)] = b < 128 ? char16_t(b) : u'\ufffd';
        if (b < 128 || cd == reinterpret_cast<iconv_t>(-1)) continue;
        char in = static_cast<char>(b);
        char out[4] = {};
        char* inp = &in;
        char* outp = out;
        size_t inLeft = 1, outLeft = sizeof out;
        // Resets the conversion state so each byte converts on its own.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Exactly two bytes written means one UTF-16 unit. It is little-endian, so output {0x34,
        // 0x12} becomes U+1234.
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1) && outLeft == 2)
            t[size_t(b)] = char16_t(uchar(out[0]) | (uchar(out[1]) << 8));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return t;
}

const Table& cp850() {
    // A static local is initialised once, even under concurrent first calls.
    static const Table t = buildTable("IBM850");
    return t;
}

const Table& cp1252() {
    static const Table t = buildTable("CP1252");
    return t;
}

// The twelve positions national character sets 1-12 replace, and each set's characters there.
constexpr char kPositions[12] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
// Indexed by national set number. The k-th character of a row replaces byte kPositions[k]. Index 0
// is never read, since only sets 1 to 12 apply.
const char16_t* const kNational[13] = {
    u"#$@[\\]^`{|}~",  // 0 U.S.A. 1
    u"#$@[\\]^`{|}~",  // 1 U.S.A. 2
    u"£$@[\\]^`{|}~",  // 2 U.K.
    u"£$¾ĳ½|^`¨ƒ¼´",   // 3 Holland
    u"#$@ÆØÅ^`æøå~",   // 4 Denmark/Norway
    u"#¤ÉÄÖÅÜéäöåü",   // 5 Sweden/Finland
    u"#$§ÄÖÜ^`äöüß",   // 6 Germany
    u"£$à°ç§^`éùè¨",   // 7 France 1
    u"#$àâçêîôéùèû",   // 8 France 2
    u"£$§°çé^ùàòèì",   // 9 Italy
    u"₧$§¡Ñ¿^`°ñç~",   // 10 Spain
    u"#$@[\\]^`{|}~",  // 11 Miscellaneous
    u"#$@[¥]^`{|}~",   // 12 Japan
};

// The output has one character per input byte. National replacements compare raw bytes, so they
// override the code page table only at those twelve positions.
QString decodeSingleByte(const QByteArray& data, const Table& table, int national) {
    QString out(data.size(), Qt::Uninitialized);
    QChar* o = out.data();
    for (qsizetype i = 0; i < data.size(); ++i) o[i] = QChar(table[uchar(data[i])]);
    if (national > 0 && national <= 12) {
        const char16_t* set = kNational[national];
        for (qsizetype i = 0; i < data.size(); ++i) {
            for (int k = 0; k < 12; ++k) {
                if (data[i] == kPositions[k]) o[i] = QChar(set[k]);
            }
        }
    }
    return out;
}

}  // namespace

QByteArray applyHexEscapes(const QByteArray& data, char escape) {
    if (!data.contains(escape)) return data;
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        // Both hex digits must be present. A trailing "_4", or an escape before a non-hex
        // character, is copied as it stands.
        if (data[i] == escape && i + 2 < data.size() && hexValue(data[i + 1]) >= 0 && hexValue(data[i + 2]) >= 0) {
            out.append(static_cast<char>(hexValue(data[i + 1]) * 16 + hexValue(data[i + 2])));
            i += 2;
        } else {
            out.append(data[i]);
        }
    }
    return out;
}

// ^CI 13 counts as known, but decodeField reads it as plain CP850 with no national set.
bool isKnownCharset(int ci) { return (ci >= 0 && ci <= 13) || ci == 27 || ci == 28; }

QString decodeField(const QByteArray& data, int ci) {
    if (ci == 28) return QString::fromUtf8(data);
    if (ci == 27) return decodeSingleByte(data, cp1252(), 0);
    return decodeSingleByte(data, cp850(), ci >= 0 && ci <= 12 ? ci : 0);
}

}  // namespace zpl
