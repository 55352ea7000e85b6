/*
 * Converts between QString and a named code page through iconv, using a per-thread pair of
 * converters that is reopened only when the requested name changes. Both directions reset the
 * converter state, then convert in a loop: the output grows whenever iconv reports E2BIG. On any
 * other failure a replacement is written, the offending input is skipped, the state is reset and
 * conversion carries on. An empty or unknown name falls back to WINDOWS-1252.
 */
#include "platform/print/codepage.h"

#include <QtGlobal>

#include <cerrno>
#include <iconv.h>

// QString's UTF-16 code units are passed to iconv as raw bytes labelled UTF-16LE, which only
// matches memory on little-endian hosts.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "QString data is handed to iconv as UTF-16LE");

namespace print {
namespace {

// iconv_open returns (iconv_t)-1 when it fails, so that value marks a converter that is not open.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// One pair of converters per thread, reopened only when the code page changes.
struct Converters {
    QByteArray name;
    iconv_t encoder = kNoConverter;
    iconv_t decoder = kNoConverter;

    ~Converters() { release(); }
    void release() {
        if (encoder != kNoConverter) iconv_close(encoder);
        if (decoder != kNoConverter) iconv_close(decoder);
        encoder = decoder = kNoConverter;
    }
    void select(const QString& codePage) {
        // The name is normalised before comparing, so " cp1252 " becomes "CP1252" and spellings
        // that differ only in case or spaces share one converter.
        QByteArray wanted = codePage.trimmed().toUpper().toLatin1();
        if (wanted.isEmpty()) wanted = "WINDOWS-1252";
        if (wanted == name && encoder != kNoConverter) return;
        release();
        encoder = iconv_open(wanted.constData(), "UTF-16LE");
        decoder = iconv_open("UTF-16LE", wanted.constData());
        // If either direction cannot be opened, both are closed and the fallback pair is opened.
        // name records the fallback, so later calls with the same bad name reopen again.
        if (encoder == kNoConverter || decoder == kNoConverter) {
            release();
            wanted = "WINDOWS-1252";
            encoder = iconv_open("WINDOWS-1252", "UTF-16LE");
            decoder = iconv_open("UTF-16LE", "WINDOWS-1252");
        }
        name = wanted;
    }
};

Converters& converters(const QString& codePage) {
    // thread_local means no locking is needed, and each thread's converters are closed by the
    // destructor when that thread exits.
    thread_local Converters c;
    c.select(codePage);
    return c;
}

}  // namespace

QByteArray toCodePage(const QString& text, const QString& codePage) {
    QByteArray out;
    if (text.isEmpty()) return out;
    iconv_t cd = converters(codePage).encoder;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
    // The input length is in bytes, two per UTF-16 unit. The output starts at one byte per unit
    // plus 16, which is enough for a single-byte code page.
    size_t inLeft = static_cast<size_t>(text.size()) * 2;
    out.resize(text.size() + 16);
    char* o = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            // The write offset is saved because resize may move the buffer.
            const qsizetype used = o - out.data();
            out.resize(out.size() * 2);
            o = out.data() + used;
            outLeft = static_cast<size_t>(out.size() - used);
            continue;
        }
        // Unmappable or broken character: one "?" stands for it, a surrogate pair counting as one.
        if (outLeft == 0) {
            const qsizetype used = o - out.data();
            out.resize(out.size() + 16);
            o = out.data() + used;
            outLeft = static_cast<size_t>(out.size() - used);
        }
        *o++ = '?';
        --outLeft;
        // Reads the failing unit in little-endian order. For example, bytes 3D D8 give 0xD83D, a
        // high surrogate; if a low surrogate follows, 4 bytes are skipped so the pair yields a
        // single "?".
        const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8));
        size_t skip = 2;
        if (QChar::isHighSurrogate(unit) && inLeft >= 4) {
            const char16_t low = static_cast<char16_t>(static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8));
            if (QChar::isLowSurrogate(low)) skip = 4;
        }
        // Keeps the skip from stepping past the end of the remaining input.
        if (skip > inLeft) skip = inLeft;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(o - out.data());
    return out;
}

QString fromCodePage(const QByteArray& bytes, const QString& codePage) {
    QString out;
    if (bytes.isEmpty()) return out;
    iconv_t cd = converters(codePage).decoder;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    out.resize(bytes.size() + 8);
    char* base = reinterpret_cast<char*>(out.data());
    char* o = base;
    // out is sized in UTF-16 units, while iconv counts bytes, hence the factor of 2.
    size_t outLeft = static_cast<size_t>(out.size()) * 2;
    auto grow = [&](qsizetype extraUnits) {
        const qsizetype usedBytes = o - base;
        out.resize(out.size() + extraUnits);
        base = reinterpret_cast<char*>(out.data());
        o = base + usedBytes;
        outLeft = static_cast<size_t>(out.size()) * 2 - static_cast<size_t>(usedBytes);
    };
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            // Doubles the unit count each time the output runs out.
            grow(out.size());
            continue;
        }
        if (outLeft < 2) grow(16);
        const char16_t replacement = 0xFFFD;
        o[0] = static_cast<char>(replacement & 0xFF);
        o[1] = static_cast<char>(replacement >> 8);
        o += 2;
        outLeft -= 2;
        // Exactly one input byte is skipped per failure, so every byte that cannot be decoded
        // yields one U+FFFD.
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Bytes written divided by 2 gives the final number of UTF-16 units.
    out.resize((o - base) / 2);
    return out;
}

}  // namespace print
