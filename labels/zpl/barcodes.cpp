#include "labels/zpl/barcodes.h"

#include <QList>

#include <zint.h>

#include <cctype>

#include <memory>

namespace zpl {

namespace {

constexpr char kGs = '\x1d';  // FNC1 as a separator inside GS1 element strings

struct ZintDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using ZintPtr = std::unique_ptr<zint_symbol, ZintDeleter>;

struct ZintInput {
    int symbology = BARCODE_CODE128;
    int inputMode = DATA_MODE;
    int option1 = -1, option2 = 0, option3 = 0;
    QByteArray data;
};

Symbol runZint(const ZintInput& in, bool twoWidths) {
    Symbol s;
    s.twoWidths = twoWidths;
    if (in.data.isEmpty()) {
        s.error = QStringLiteral("código de barras sem dados");
        return s;
    }
    ZintPtr z(ZBarcode_Create());
    if (!z) {
        s.error = QStringLiteral("sem memória para o código de barras");
        return s;
    }
    z->symbology = in.symbology;
    z->input_mode = in.inputMode;
    z->option_1 = in.option1;
    z->option_2 = in.option2;
    z->option_3 = in.option3;
    const int rc = ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(in.data.constData()),
                                   static_cast<int>(in.data.size()));
    if (rc >= ZINT_ERROR) {
        s.error = QString::fromUtf8(z->errtxt);
        return s;
    }
    if (rc != 0) s.warning = QString::fromUtf8(z->errtxt);
    s.width = z->width;
    s.rows = z->rows;
    s.text = QString::fromUtf8(reinterpret_cast<const char*>(z->text));
    s.modules.reserve(static_cast<size_t>(s.rows));
    for (int r = 0; r < s.rows; ++r) {
        QByteArray row(s.width, '\0');
        for (int x = 0; x < s.width; ++x) row[x] = static_cast<char>((z->encoded_data[r][x >> 3] >> (x & 7)) & 1);
        s.modules.push_back(std::move(row));
    }
    return s;
}

QByteArray digitsOnly(const QByteArray& data) {
    QByteArray out;
    for (char c : data) {
        if (c >= '0' && c <= '9') out.append(c);
    }
    return out;
}

// Left-padded with zeros or cut to `n` digits, as the printer takes EAN/UPC field data.
QByteArray fixedDigits(const QByteArray& data, int n) {
    QByteArray d = digitsOnly(data);
    if (d.size() > n) d.truncate(n);
    return QByteArray(n - d.size(), '0') + d;
}

// The GS1 Application Identifier at `p`: its digit count and, for the identifiers whose data has a
// predefined length (no FNC1 after them), that length; 0 for variable-length data.
void aiShape(const char* p, int& aiDigits, int& fixedData) {
    const int two = (p[0] - '0') * 10 + (p[1] - '0');
    aiDigits = 2;
    fixedData = 0;
    if (two == 0) fixedData = 18;
    else if (two >= 1 && two <= 3) fixedData = 14;
    else if (two == 4) fixedData = 16;
    else if (two >= 11 && two <= 19) fixedData = 6;
    else if (two == 20) fixedData = 2;
    else if (two >= 23 && two <= 25) aiDigits = 3;
    else if (two >= 31 && two <= 36) aiDigits = 4, fixedData = 6;
    else if (two == 39 || two == 43) aiDigits = 4;
    else if (two == 40 || two == 42) aiDigits = 3;
    else if (two == 41) aiDigits = 3, fixedData = 13;
    else if (two == 71) aiDigits = 3;
    else if (two >= 70 && two <= 89) aiDigits = 4;
}

// ^BC field data with the invocation codes (">" + character) resolved. FNC1 becomes GS; `gs1` is
// set when an FNC1 comes first (GS1-128). `subsetB` stays true while the data starts in subset B
// and never changes subset, which Code 128 subset B alone reproduces bar for bar.
QByteArray resolveInvocationCodes(const QByteArray& data, bool& gs1, bool& subsetB) {
    QByteArray out;
    char subset = 'B';
    gs1 = false;
    subsetB = true;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c != '>' || i + 1 >= data.size()) {
            out.append(c);
            continue;
        }
        const char code = data[++i];
        switch (code) {
        case '9': subset = 'A'; subsetB = false; break;
        case ':': subset = 'B'; break;
        case ';': subset = 'C'; subsetB = false; break;
        case '5': subset = 'C'; subsetB = false; break;
        case '6':
            if (subset != 'B') subset = 'B', subsetB = false;
            break;  // in subset B: FNC4
        case '7':
            if (subset != 'A') subset = 'A', subsetB = false;
            break;  // in subset A: FNC4
        case '8':
            if (out.isEmpty() && !gs1) gs1 = true;
            else out.append(kGs);
            break;
        case '0': out.append('>'); break;
        case '<': out.append(subset == 'C' ? QByteArray("62") : QByteArray("^")); break;
        case '=': out.append(subset == 'C' ? QByteArray("94") : subset == 'A' ? QByteArray("\x1e") : QByteArray("~")); break;
        case '1': out.append(subset == 'C' ? QByteArray("95") : subset == 'A' ? QByteArray("\x1f") : QByteArray("\x7f")); break;
        case '2':
        case '3':
        case '4': break;  // FNC3, FNC2, SHIFT: nothing a reader shows
        default:
            out.append('>');
            out.append(code);
            break;
        }
    }
    return out;
}

int mod10Check(const QByteArray& digits) {
    int sum = 0;
    bool three = true;
    for (qsizetype i = digits.size() - 1; i >= 0; --i, three = !three) sum += (digits[i] - '0') * (three ? 3 : 1);
    return (10 - sum % 10) % 10;
}

Symbol code128(const QByteArray& data, const SymbolOptions& o) {
    ZintInput in;
    QString note;
    if (o.mode == 'D' && data.contains('(')) {
        QByteArray d;
        for (char c : data) {
            if (c != ' ') d.append(c);
        }
        in.symbology = BARCODE_GS1_128;
        in.inputMode = GS1_MODE | GS1PARENS_MODE | GS1NOCHECK_MODE;
        in.data = d;
        return runZint(in, false);
    }
    if (o.mode == 'U') {
        QByteArray d = digitsOnly(data).left(19);
        d.append(QByteArray(19 - d.size(), '0'));
        d.append(static_cast<char>('0' + mod10Check(d)));
        in.symbology = BARCODE_GS1_128;
        in.inputMode = GS1_MODE | GS1NOCHECK_MODE;
        in.data = "[00]" + d.mid(1);
        Symbol s = runZint(in, false);
        if (s.error.isEmpty()) s.warning = QStringLiteral("modo U do ^BC desenhado como SSCC (00)");
        return s;
    }
    bool gs1 = false, subsetB = true;
    QByteArray d = o.mode == 'A' ? data : resolveInvocationCodes(data, gs1, subsetB);
    if (gs1 || o.mode == 'D') {
        QByteArray bracketed;
        if (gs1Bracketed(d, bracketed)) {
            in.symbology = BARCODE_GS1_128;
            in.inputMode = GS1_MODE | GS1NOCHECK_MODE;
            in.data = bracketed;
            return runZint(in, false);
        }
        note = QStringLiteral("dados GS1 sem identificadores de aplicação válidos; desenhado como Code 128 simples");
    }
    if (d.contains(kGs)) {
        d.replace(QByteArray(1, kGs), QByteArray());
        if (note.isEmpty()) note = QStringLiteral("FNC1 fora do início dos dados omitido");
    }
    bool printable = true;
    for (char c : d) printable = printable && c >= 32 && c < 127;
    in.symbology = (subsetB && printable && o.mode != 'A') ? BARCODE_CODE128B : BARCODE_CODE128;
    in.data = d;
    Symbol s = runZint(in, false);
    if (s.error.isEmpty() && !note.isEmpty()) s.warning = note;
    return s;
}

// UPC-E from the ten digits of a UPC-A without number system and check digit (zero suppression).
bool upcEFromTen(const QByteArray& ten, QByteArray& six) {
    const QByteArray m = ten.left(5), p = ten.mid(5, 5);
    if (m.mid(2) == "000" || m.mid(2) == "100" || m.mid(2) == "200") {
        if (!p.startsWith("00")) return false;
        six = m.left(2) + p.mid(2, 3) + m.mid(2, 1);
    } else if (m.mid(3) == "00") {
        if (!p.startsWith("000")) return false;
        six = m.left(3) + p.mid(3, 2) + "3";
    } else if (m[4] == '0') {
        if (!p.startsWith("0000")) return false;
        six = m.left(4) + p.mid(4, 1) + "4";
    } else {
        if (!p.startsWith("0000") || p[4] < '5') return false;
        six = m + p.mid(4, 1);
    }
    return true;
}

Symbol upcE(const QByteArray& data) {
    ZintInput in;
    in.symbology = BARCODE_UPCE;
    QByteArray d = digitsOnly(data);
    if (d.size() == 10) {
        QByteArray six;
        if (!upcEFromTen(d, six)) {
            Symbol s;
            s.error = QStringLiteral("UPC-A %1 não pode ser comprimido em UPC-E").arg(QString::fromLatin1(d));
            return s;
        }
        d = six;
    } else if (d.size() > 8) {
        d.truncate(7);
    }
    in.data = d;
    return runZint(in, false);
}

// Data Matrix field data with the escape character: _1 FNC1, _X control characters, _dNNN a byte,
// two escape characters one of them. `gs1` is set when FNC1 comes first.
QByteArray dataMatrixEscapes(const QByteArray& data, char esc, bool& gs1) {
    QByteArray out;
    gs1 = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c != esc || i + 1 >= data.size()) {
            out.append(c);
            continue;
        }
        const char e = data[++i];
        if (e == esc) {
            out.append(esc);
        } else if (e == '1') {
            if (out.isEmpty() && !gs1) gs1 = true;
            else out.append(kGs);
        } else if (e == '2' || e == '3') {
            // structured append and reader programming are not shown by a preview
        } else if (e == '5' && i + 3 < data.size()) {
            i += 3;  // code page: the bytes pass as they are
        } else if (e == 'd' && i + 3 < data.size()) {
            bool ok = false;
            const int v = data.mid(i + 1, 3).toInt(&ok);
            if (ok && v >= 0 && v <= 255) out.append(static_cast<char>(v));
            i += 3;
        } else if (e >= '@' && e <= '_') {
            out.append(static_cast<char>(e - '@'));
        } else {
            out.append(c);
            out.append(e);
        }
    }
    return out;
}

// Data Matrix ECC 200 sizes (rows x columns) in libzint's option order.
constexpr int kDmSizes[][2] = {{10, 10}, {12, 12}, {14, 14},   {16, 16},   {18, 18},   {20, 20},
                               {22, 22}, {24, 24}, {26, 26},   {32, 32},   {36, 36},   {40, 40},
                               {44, 44}, {48, 48}, {52, 52},   {64, 64},   {72, 72},   {80, 80},
                               {88, 88}, {96, 96}, {104, 104}, {120, 120}, {132, 132}, {144, 144},
                               {8, 18},  {8, 32},  {12, 26},   {12, 36},   {16, 36},   {16, 48}};

Symbol dataMatrix(const QByteArray& data, const SymbolOptions& o) {
    ZintInput in;
    in.symbology = BARCODE_DATAMATRIX;
    bool gs1 = false;
    QByteArray d = dataMatrixEscapes(data, o.dmEscape, gs1);
    in.data = d;
    if (gs1) {
        QByteArray bracketed;
        if (gs1Bracketed(d, bracketed)) {
            in.inputMode = GS1_MODE | GS1NOCHECK_MODE;
            in.data = bracketed;
        }
    }
    in.option3 = DM_SQUARE;  // the printer's choice when no size is given
    if (o.dmRows > 0 && o.dmColumns > 0) {
        for (int i = 0; i < int(std::size(kDmSizes)); ++i) {
            if (kDmSizes[i][0] == o.dmRows && kDmSizes[i][1] == o.dmColumns) in.option2 = i + 1;
        }
    }
    Symbol s = runZint(in, false);
    if (s.error.isEmpty() && o.dmQuality != 200)
        s.warning = QStringLiteral("^BX qualidade %1 desenhado como ECC 200").arg(o.dmQuality);
    return s;
}

Symbol qr(const QByteArray& data, const SymbolOptions& o) {
    ZintInput in;
    in.symbology = BARCODE_QRCODE;
    // Field data: error correction level, input mode (A automatic, M manual), a comma, then (manual)
    // the character mode N, A, K or Bxxxx (byte count) before the data.
    QByteArray d = data;
    char level = 'Q';
    if (d.size() >= 3 && d[2] == ',' && QByteArray("HQML").contains(d[0]) && QByteArray("AM").contains(d[1])) {
        level = d[0];
        const bool manual = d[1] == 'M';
        d = d.mid(3);
        if (manual && !d.isEmpty()) {
            if (d[0] == 'B' && d.size() >= 5) d = d.mid(5);
            else if (QByteArray("NAK").contains(d[0])) d = d.mid(1);
        }
    }
    in.option1 = level == 'L' ? 1 : level == 'M' ? 2 : level == 'Q' ? 3 : 4;
    in.data = d;
    Symbol s = runZint(in, false);
    if (s.error.isEmpty() && o.qrModel == 1) s.warning = QStringLiteral("QR modelo 1 desenhado como modelo 2");
    return s;
}

}  // namespace

bool gs1Bracketed(const QByteArray& elements, QByteArray& out) {
    out.clear();
    for (const QByteArray& segment : elements.split(kGs)) {
        qsizetype i = 0;
        while (i < segment.size()) {
            if (segment.size() - i < 2 || !std::isdigit(uchar(segment[i])) || !std::isdigit(uchar(segment[i + 1])))
                return false;
            int aiDigits = 2, fixed = 0;
            aiShape(segment.constData() + i, aiDigits, fixed);
            if (segment.size() - i < aiDigits) return false;
            const QByteArray ai = segment.mid(i, aiDigits);
            for (char c : ai) {
                if (!std::isdigit(uchar(c))) return false;
            }
            i += aiDigits;
            const qsizetype len = fixed > 0 ? fixed : segment.size() - i;
            if (len <= 0 || segment.size() - i < len) return false;
            out += '[' + ai + ']' + segment.mid(i, len);
            i += len;
        }
    }
    return !out.isEmpty();
}

Symbol encode(Kind kind, const QByteArray& data, const SymbolOptions& o) {
    ZintInput in;
    in.data = data;
    switch (kind) {
    case Kind::Code128:
        return code128(data, o);
    case Kind::Code39:
        in.symbology = BARCODE_CODE39;
        in.option2 = o.checkDigit ? 1 : 0;
        return runZint(in, true);
    case Kind::Interleaved2of5:
        in.symbology = BARCODE_C25INTER;
        in.option2 = o.checkDigit ? 1 : 0;
        return runZint(in, true);
    case Kind::Ean13:
        in.symbology = BARCODE_EANX;
        in.data = fixedDigits(data, 12);
        return runZint(in, false);
    case Kind::Ean8:
        in.symbology = BARCODE_EANX;
        in.data = fixedDigits(data, 7);
        return runZint(in, false);
    case Kind::UpcA:
        in.symbology = BARCODE_UPCA;
        in.data = fixedDigits(data, 11);
        return runZint(in, false);
    case Kind::UpcE:
        return upcE(data);
    case Kind::Qr:
        return qr(data, o);
    case Kind::DataMatrix:
        return dataMatrix(data, o);
    case Kind::Pdf417:
        in.symbology = o.pdfTruncated ? BARCODE_PDF417COMP : BARCODE_PDF417;
        in.option1 = o.pdfSecurity;
        in.option2 = o.pdfColumns;
        in.option3 = o.pdfRows;
        return runZint(in, false);
    }
    return {};
}

}  // namespace zpl
