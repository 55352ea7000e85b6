// The ZPL renderer against what a reader and a ruler see: barcodes decoded back from the PNG by
// Debian's decoders, ink measured on the image, messages for what it skipped or refused.

#include "labels/zpl/tests/zpl_test_support.h"
#include "labels/zpl/canvas.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QRegularExpression>

namespace zpl::testing {
namespace {

QByteArray label(const QByteArray& body) { return "^XA^PW800^LL600" + body + "^XZ"; }

bool mentions(const QStringList& messages, const QString& part) {
    for (const QString& m : messages) {
        if (m.contains(part)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Barcodes read back

struct BarcodeCase {
    const char* name;
    const char* field;  // between ^FO and ^FS
    const char* tool;
    QByteArray expected;
};

class Barcodes : public ::testing::TestWithParam<BarcodeCase> {};

TEST_P(Barcodes, DecodeToTheirData) {
    const BarcodeCase& c = GetParam();
    RenderResult r;
    const Label l = renderOne(label(QByteArray("^FO60,60") + c.field + "^FS"), &r);
    ASSERT_FALSE(l.image.isNull());
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(decode(l.image, QString::fromLatin1(c.tool)), c.expected);
}

const BarcodeCase kBarcodes[] = {
    {"Code128", "^BY2^BCN,80,Y,N,N^FD5004", "zbarimg", "5004"},
    {"Code128SubsetC", "^BY2^BCN,80,Y,N,N^FD>;12345678", "zbarimg", "12345678"},
    {"Code128SubsetSwitch", "^BY2^BCN,80,N,N,N^FD>:LOTE>5123456", "zbarimg", "LOTE123456"},
    {"Code128Rotated", "^BY2^BCR,80,Y,N,N^FDCX-001", "zbarimg", "CX-001"},
    {"Code128Inverted", "^BY2^BCI,80,Y,N,N^FDCX-002", "zbarimg", "CX-002"},
    // GS1-128: FNC1 first marks GS1 (zbarimg prints no symbology identifier); an FNC1 after a
    // variable-length element comes out as GS.
    {"Gs1_128", "^BY2^BCN,80,Y,N,N^FD>;>80107891234567895310300125015251231>810L1234>8>53103000987", "zbarimg",
     "010789123456789531030012501525123110L1234\x1d" "3103000987"},
    {"Gs1_128ModeD", "^BY2^BCN,80,Y,N,N,D^FD(01)07891234567895(10)AB12", "zbarimg", "010789123456789510AB12"},
    {"Code39", "^BY2^B3N,N,80,Y,N^FDCX-39", "zbarimg", "CX-39"},
    {"Interleaved2of5", "^BY2^B2N,80,Y,N,N^FD12345678", "zbarimg", "12345678"},
    {"Ean13", "^BY2^BEN,80,Y,N^FD789123456789", "zbarimg", "7891234567895"},
    {"Ean8", "^BY2^B8N,80,Y,N^FD7891234", "zbarimg", "78912342"},
    // zbarimg reads UPC-A and UPC-E as the EAN-13 they are part of.
    {"UpcA", "^BY2^BUN,80,Y,N^FD01234567890", "zbarimg", "0012345678905"},
    {"UpcE", "^BY2^B9N,80,Y,N^FD1230000045", "zbarimg", "0012300000451"},
    {"Qr", "^BQN,2,4^FDQA,https://zepra.example/lote/L1234", "zbarimg", "https://zepra.example/lote/L1234"},
    {"QrManualByte", "^BQN,2,4^FDMM,B0005A B_C", "zbarimg", "A B_C"},
    // The escape character (default "_") is written twice for itself.
    {"DataMatrix", "^BXN,6,200^FDCX 0001 lote__12", "dmtxread", "CX 0001 lote_12"},
    // dmtxread in GS1 mode shows each FNC1 as GS, the leading one included.
    {"DataMatrixGs1", "^BXN,6,200^FD_10107891234567895_110L1234_13103000987", "dmtxread-gs1",
     "\x1d" "010789123456789510L1234\x1d" "3103000987"},
    {"Pdf417", "^BY2^B7N,4,3,4^FDLote L1234 peso 12,5 kg", "ZXingReader", "Lote L1234 peso 12,5 kg"},
};

INSTANTIATE_TEST_SUITE_P(Zpl, Barcodes, ::testing::ValuesIn(kBarcodes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Text where ^FO and ^FT put it

// The ink of "H" as the font file draws it at `h` dots: left, top, right and bottom relative to the
// pen position on the baseline.
QRectF glyphInk(int h) {
    const QRawFont raw(QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf"), h,
                       QFont::PreferNoHinting);
    const quint32 glyph = raw.glyphIndexesForString(QStringLiteral("H")).value(0);
    return raw.boundingRect(glyph);
}

struct PlaceCase {
    const char* name;
    bool typeset;
    int x, y, h;
    int homeX, homeY;
};

class TextPlacement : public ::testing::TestWithParam<PlaceCase> {};

// ^FO puts the top of the character cell at y (the cell is h dots, its baseline at the font's share
// of ascent); ^FT puts the baseline at y. Left edges start at x plus the glyph's own side bearing.
TEST_P(TextPlacement, InkWithinOneDotOfTheOrigin) {
    const PlaceCase& c = GetParam();
    const QByteArray zpl = label(QStringLiteral("^LH%1,%2^%3%4,%5^A0N,%6,%6^FDH^FS")
                                     .arg(c.homeX)
                                     .arg(c.homeY)
                                     .arg(c.typeset ? QStringLiteral("FT") : QStringLiteral("FO"))
                                     .arg(c.x)
                                     .arg(c.y)
                                     .arg(c.h)
                                     .toLatin1());
    const Label l = renderOne(zpl);
    const QRect ink = inkBox(l.image);
    ASSERT_FALSE(ink.isEmpty());
    const QRawFont raw(QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf"), c.h,
                       QFont::PreferNoHinting);
    // the baseline on the dot row at the font's share of ascent in the cell
    const double baseline =
        c.typeset ? c.y + c.homeY : c.y + c.homeY + std::round(c.h * raw.ascent() / (raw.ascent() + raw.descent()));
    const QRectF g = glyphInk(c.h);
    EXPECT_NEAR(ink.left(), c.x + c.homeX + g.left(), 1.0);
    EXPECT_NEAR(ink.top(), baseline + g.top(), 1.0);
    EXPECT_NEAR(ink.right() + 1, c.x + c.homeX + g.right(), 1.0);
    EXPECT_NEAR(ink.bottom() + 1, baseline + g.bottom(), 1.0);
}

const PlaceCase kPlaces[] = {
    {"OriginSmall", false, 40, 30, 30, 0, 0},   {"OriginLarge", false, 100, 200, 120, 0, 0},
    {"OriginHome", false, 10, 10, 50, 25, 40},  {"TypesetSmall", true, 40, 100, 30, 0, 0},
    {"TypesetLarge", true, 300, 400, 160, 0, 0}, {"TypesetHome", true, 5, 80, 60, 30, 20},
};
INSTANTIATE_TEST_SUITE_P(Zpl, TextPlacement, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// A rotated field keeps its box's top-left corner on ^FO: the upright ink box turned a quarter, half
// or three quarters, inside the same corner.
TEST(ZplText, RotatedFieldsTurnAroundTheirOrigin) {
    const QRect upright = inkBox(renderOne(label("^FO200,150^A0N,60,60^FDLote 12^FS")).image);
    ASSERT_FALSE(upright.isEmpty());
    const int dx = upright.left() - 200, dy = upright.top() - 150;  // ink offset inside the box
    const int boxW = upright.width() + dx;                           // advance up to the last ink
    struct Case {
        char o;
        QRect expected;
    } cases[] = {
        // R: the text runs down, glyph tops to the right; B: runs up, tops to the left.
        {'R', QRect(200 + 60 - dy - upright.height(), 150 + dx, upright.height(), upright.width())},
        {'B', QRect(200 + dy, 150, upright.height(), upright.width())},
        {'I', QRect(200, 150 + 60 - dy - upright.height(), upright.width(), upright.height())},
    };
    for (const Case& c : cases) {
        const QRect ink = inkBox(renderOne(label(QByteArray("^FO200,150^A0") + c.o + ",60,60^FDLote 12^FS")).image);
        SCOPED_TRACE(std::string(1, c.o));
        EXPECT_NEAR(ink.width(), c.expected.width(), 1);
        EXPECT_NEAR(ink.height(), c.expected.height(), 1);
        if (c.o == 'R') {
            EXPECT_NEAR(ink.left(), c.expected.left(), 1);
            EXPECT_NEAR(ink.top(), c.expected.top(), 1);
        } else if (c.o == 'B') {
            EXPECT_NEAR(ink.left(), c.expected.left(), 1);
            EXPECT_LE(ink.bottom(), 150 + boxW + 2);
            EXPECT_GE(ink.top(), 150);
        } else {
            EXPECT_NEAR(ink.top(), c.expected.top(), 1);
            EXPECT_GE(ink.left(), 200);
        }
    }
}

// ^FW turns fields that name no orientation of their own.
TEST(ZplText, FieldDefaultOrientationTurnsText) {
    const QRect byFw = inkBox(renderOne(label("^FWR^FO200,150^A0,60,60^FDLote 12^FS")).image);
    const QRect byA = inkBox(renderOne(label("^FO200,150^A0R,60,60^FDLote 12^FS")).image);
    EXPECT_EQ(byFw, byA);
    EXPECT_GT(byFw.height(), byFw.width());
}

// ---------------------------------------------------------------------------------------------
// Field blocks, hexadecimal escapes, character sets

// Rows of the image that hold ink, grouped into bands (one per text line).
int inkBands(const QImage& img) {
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < img.height(); ++y) {
        const bool ink = inkCount(img, QRect(0, y, img.width(), 1)) > 0;
        if (ink && !inBand) ++bands;
        inBand = ink;
    }
    return bands;
}

TEST(ZplBlock, WrapsWordsWithinTheWidthAndLines) {
    struct Case {
        const char* block;
        int bands;
    } cases[] = {
        {"^FB300,5,10,L,0", 3},  // three lines of words
        {"^FB300,2,10,L,0", 2},  // more text than lines: the rest overwrites the last line
        {"^FB800,5,10,L,0", 1},  // wide enough for one line
    };
    for (const Case& c : cases) {
        const Label l = renderOne(label(QByteArray("^FO100,100^A0N,40,40") + c.block +
                                        "^FDCaixa de papelao ondulado sessenta por quarenta^FS"));
        SCOPED_TRACE(c.block);
        EXPECT_EQ(inkBands(l.image), c.bands);
        const QRect ink = inkBox(l.image);
        EXPECT_GE(ink.left(), 100);
        EXPECT_LE(ink.right(), 100 + (QByteArray(c.block).startsWith("^FB800") ? 800 : 300));
    }
}

TEST(ZplBlock, LineBreakEscapeAndJustification) {
    const QImage twoLines = renderOne(label("^FO100,100^A0N,40,40^FB400,3,0,L,0^FDum\\&dois^FS")).image;
    EXPECT_EQ(inkBands(twoLines), 2);
    // Centred and right-justified lines end where the block says.
    const QRect centred = inkBox(renderOne(label("^FO100,100^A0N,40,40^FB400,1,0,C,0^FDII^FS")).image);
    EXPECT_NEAR((centred.left() + centred.right()) / 2.0, 300, 3);
    const QRect right = inkBox(renderOne(label("^FO100,100^A0N,40,40^FB400,1,0,R,0^FDII^FS")).image);
    EXPECT_NEAR(right.right(), 500, 4);
    // ^FT: the last possible line's baseline sits on y.
    const QRect typeset = inkBox(renderOne(label("^FT100,400^A0N,40,40^FB400,3,0,L,0^FDHH^FS")).image);
    EXPECT_NEAR(typeset.bottom() + 1, 400 - 2 * 40, 1);
}

TEST(ZplText, HexEscapesGiveTheSameDotsAsTheCharacters) {
    const QImage plain = renderOne(label("^FO50,50^A0N,40,40^FDLote ABC^FS")).image;
    EXPECT_EQ(renderOne(label("^FO50,50^A0N,40,40^FH^FDLote _41_42_43^FS")).image, plain);
    EXPECT_EQ(renderOne(label("^FO50,50^A0N,40,40^FH#^FDLote #41#42#43^FS")).image, plain);
    // Without ^FH the escape is text.
    EXPECT_NE(renderOne(label("^FO50,50^A0N,40,40^FDLote _41_42_43^FS")).image, plain);
}

TEST(ZplText, PortugueseAccentsUnderUtf8AndWindows1252) {
    const QImage utf8 = renderOne(label("^CI28^FO50,50^A0N,50,50^FDA\xc3\xa7\xc3\xa3o P\xc3\xa9^FS")).image;
    const QImage cp1252 = renderOne(label("^CI27^FO50,50^A0N,50,50^FDA\xe7\xe3o P\xe9^FS")).image;
    const QImage hex = renderOne(label("^CI28^FO50,50^A0N,50,50^FH^FDA_C3_A7_C3_A3o P_C3_A9^FS")).image;
    const QImage plain = renderOne(label("^CI28^FO50,50^A0N,50,50^FDAcao Pe^FS")).image;
    EXPECT_EQ(utf8, cp1252);
    EXPECT_EQ(utf8, hex);
    EXPECT_NE(utf8, plain);
    // The accents add ink above the letters (tilde, acute) and below them (cedilla).
    EXPECT_LT(inkBox(utf8).top(), inkBox(plain).top());
    EXPECT_GT(inkBox(utf8).bottom(), inkBox(plain).bottom());
    // Code page 850 (the printer's default) reads UTF-8 bytes as two characters each, as printers do.
    const QImage cp850 = renderOne(label("^CI0^FO50,50^A0N,50,50^FDA\xc3\xa7\xc3\xa3o P\xc3\xa9^FS")).image;
    EXPECT_GT(inkBox(cp850).width(), inkBox(utf8).width());
}

// ---------------------------------------------------------------------------------------------
// Graphics

TEST(ZplGraphics, BoxesSitOnTheirOriginWithHomeAndShift) {
    struct Case {
        const char* zpl;
        QRect ink;
    } cases[] = {
        {"^FO10,20^GB100,50,3^FS", QRect(10, 20, 100, 50)},
        {"^LH30,40^FO10,20^GB100,50,3^FS", QRect(40, 60, 100, 50)},
        {"^LS5^FO10,20^GB100,50,3^FS", QRect(5, 20, 100, 50)},
        {"^FT10,70^GB100,50,3^FS", QRect(10, 20, 100, 50)},
        {"^FO10,20^GB3,50,3^FS", QRect(10, 20, 3, 50)},
        {"^FO10,20^GC60,2^FS", QRect(10, 20, 60, 60)},
        {"^FO10,20^GE80,40,2^FS", QRect(10, 20, 80, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zpl);
        const QImage img = renderOne(label(c.zpl)).image;
        EXPECT_EQ(inkBox(img), c.ink);
    }
    // A diagonal's sharp ends may miss the box's corner dots.
    const QRect diagonal = inkBox(renderOne(label("^FO10,20^GD80,40,4,B,L^FS")).image);
    EXPECT_NEAR(diagonal.left(), 10, 1);
    EXPECT_NEAR(diagonal.right(), 89, 1);
    EXPECT_EQ(diagonal.top(), 20);
    EXPECT_EQ(diagonal.bottom(), 59);
    // A frame is hollow; a box as thick as it is tall is solid.
    const QImage frame = renderOne(label("^FO10,20^GB100,50,3^FS")).image;
    EXPECT_EQ(inkCount(frame), 100 * 50 - 94 * 44);
    EXPECT_EQ(inkCount(renderOne(label("^FO10,20^GB100,50,50^FS")).image), 100 * 50);
}

TEST(ZplGraphics, ReverseFieldFlipsTheDotsUnderIt) {
    const QImage img = renderOne(label("^FO10,10^GB200,100,100^FS^FO60,10^FR^GB200,100,100^FS")).image;
    EXPECT_EQ(inkCount(img, QRect(10, 10, 50, 100)), 50 * 100);   // black only
    EXPECT_EQ(inkCount(img, QRect(60, 10, 150, 100)), 0);         // black twice: white
    EXPECT_EQ(inkCount(img, QRect(210, 10, 50, 100)), 50 * 100);  // reversed on white
}

TEST(ZplGraphics, StoredAndInlineGraphicsDrawTheirDots) {
    // Two rows of two bytes: F0 0F / FF FF ("!" fills the second row with ones), magnified 2 x 3.
    const QByteArray stored = "~DGR:LOGO.GRF,4,2,F00F!\n" + label("^FO100,50^XGR:LOGO.GRF,2,3^FS");
    RenderResult r;
    const QImage img = renderOne(stored, &r).image;
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(inkBox(img), QRect(100, 50, 32, 6));
    EXPECT_EQ(inkCount(img), (8 * 2 * 3) + (16 * 2 * 3));
    const QImage inline_ = renderOne(label("^FO100,50^GFA,4,4,2,F00FFFFF^FS")).image;
    EXPECT_EQ(inkCount(inline_), 8 + 16);
    // A graphic never loaded is a warning, not a crash.
    renderOne(label("^FO10,10^XGR:NADA.GRF,1,1^FS"), &r);
    EXPECT_TRUE(mentions(r.warnings, QStringLiteral("NADA.GRF")));
}

// ---------------------------------------------------------------------------------------------
// What is skipped, clipped or refused

TEST(ZplMessages, UnknownCommandIsWarnedAndSkipped) {
    RenderResult r;
    const QImage with = renderOne(label("^FO10,10^GB50,50,50^FS^ZZ1,2^FO100,10^GB50,50,50^FS"), &r).image;
    EXPECT_TRUE(r.ok());
    ASSERT_EQ(r.warnings.size(), 1);
    EXPECT_EQ(r.warnings[0], QStringLiteral("etiqueta 1, linha 1: comando ^ZZ desconhecido ignorado"));
    EXPECT_EQ(with, renderOne(label("^FO10,10^GB50,50,50^FS^FO100,10^GB50,50,50^FS")).image);
}

struct MalformedCase {
    const char* name;
    QByteArray zpl;
    int labels;
    const char* error;    // part of an error message, or nullptr
    const char* warning;  // part of a warning, or nullptr
};

class Malformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, RefusedOrClippedWithAMessage) {
    const MalformedCase& c = GetParam();
    RenderOptions small;  // clipping works the same against smaller limits, in less time
    small.limits.maxSideDots = 4000;
    small.limits.maxAreaDots = 4'000'000;
    const RenderResult r = render(c.zpl, small);
    EXPECT_EQ(int(r.labels.size()), c.labels);
    if (c.error) {
        EXPECT_TRUE(mentions(r.errors, QString::fromUtf8(c.error))) << r.errors.join(QLatin1Char('\n')).toStdString();
    } else {
        EXPECT_TRUE(r.ok()) << r.errors.join(QLatin1Char('\n')).toStdString();
    }
    if (c.warning) {
        EXPECT_TRUE(mentions(r.warnings, QString::fromUtf8(c.warning))) << r.warnings.join(QLatin1Char('\n')).toStdString();
    }
    for (const Label& l : r.labels) {
        EXPECT_FALSE(l.image.isNull());
        EXPECT_LE(qint64(l.image.width()) * l.image.height(), small.limits.maxAreaDots);
        EXPECT_LE(std::max(l.image.width(), l.image.height()), small.limits.maxSideDots);
    }
}

const MalformedCase kMalformed[] = {
    {"UnterminatedFieldData", "^XA^FO10,10^A0N,30,30^FDsem fim", 1, "sem ^XZ no fim dos dados", "campo sem ^FS"},
    {"FieldWithoutSeparator", "^XA^FO10,10^A0N,30,30^FDsem FS^XZ", 1, nullptr, "campo sem ^FS"},
    {"LabelInsideLabel", "^XA^FO10,10^GB5,5,5^FS^XA^FO10,10^GB5,5,5^FS^XZ", 2, "^XA antes do ^XZ", nullptr},
    {"NoLabel", "apenas texto", 0, "nenhuma etiqueta", nullptr},
    {"HugeWidth", "^XA^PW999999^LL999999^FO10,10^GB5,5,5^FS^XZ", 1, nullptr, "fora do intervalo"},
    {"HugeLabel", "^XA^PW32000^LL32000^XZ", 1, nullptr, "reduzida ao limite"},
    {"NegativeSizes", "^XA^FO-10,-5^GB-50,-50,-3^FS^A0N,-30,-30^FO5,5^FDx^FS^BY-2^XZ", 1, nullptr, "fora do intervalo"},
    {"NotANumber", "^XA^FOabc,10^GB5,5,5^FS^XZ", 1, nullptr, "inválido"},
    {"BadBarcodeData", "^XA^FO10,10^B3N,N,50^FDcx{1}^FS^XZ", 1, nullptr, "não desenhado"},
    {"TenMegabytes", QByteArray("^XA^FO10,10^FD") + QByteArray(10 * 1024 * 1024, 'A') + "^FS^XZ", 0, "recusados", nullptr},
    {"LongField", QByteArray("^XA^FO10,10^A0N,20,20^FD") + QByteArray(100000, 'A') + "^FS^XZ", 1, nullptr, "cortados"},
    {"BadGraphic", "^XA^FO10,10^GFA,0,0,0,FF^FS^XZ", 1, nullptr, "tamanho de gráfico inválido"},
};
INSTANTIATE_TEST_SUITE_P(Zpl, Malformed, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZplLabels, SizeCopiesAndResolution) {
    RenderOptions o;
    o.dpmm = 12;
    o.widthMm = 50;
    o.heightMm = 25;
    const RenderResult r = render("^XA^PW100^PQ3^XZ^XA^XZ", o);
    ASSERT_EQ(r.labels.size(), 2u);
    EXPECT_EQ(r.labels[0].image.size(), QSize(600, 300));  // given sizes win over ^PW
    EXPECT_EQ(r.labels[0].copies, 3);
    EXPECT_EQ(r.labels[1].copies, 1);
    EXPECT_EQ(r.labels[1].number, 2);
    // Without given sizes: ^PW/^LL, kept for the labels that follow, as a printer keeps them.
    const RenderResult own = render("^XA^PW400^LL200^XZ^XA^XZ");
    EXPECT_EQ(own.labels[0].image.size(), QSize(400, 200));
    EXPECT_EQ(own.labels[1].image.size(), QSize(400, 200));
    RenderOptions bad;
    bad.dpmm = 10;
    EXPECT_FALSE(render("^XA^XZ", bad).ok());
}

TEST(ZplLabels, PrefixChangesAreFollowed) {
    const QImage plain = renderOne(label("^FO10,10^GB50,50,50^FS")).image;
    EXPECT_EQ(renderOne("^XA^PW800^LL600^CC+ +FO10,10+GB50,50,50+FS+XZ").image, plain);
    EXPECT_EQ(renderOne("^XA^PW800^LL600^CD;^FO10;10^GB50;50;50^FS^XZ").image, plain);
}

// ---------------------------------------------------------------------------------------------
// The layouts this system stores

// Every ZPL template of the demo data, its markers filled, renders without a message and its
// barcode reads back.
TEST(ZplStoredLayouts, DemoTemplatesRenderCleanly) {
    QFile f(qEnvironmentVariable("ZEPRA_SOURCE_DIR") + QStringLiteral("/platform/oracle/schema/sql/demo/30_layouts.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString sql = QString::fromUtf8(f.readAll());
    const QRegularExpression templ(QStringLiteral("'(\\^XA.*?\\^XZ)\\s*'"), QRegularExpression::DotMatchesEverythingOption);
    const int dpmm[3] = {8, 12, 24};  // each layout stores its 203, 300 and 600 dpi versions in turn
    int n = 0;
    for (auto it = templ.globalMatch(sql); it.hasNext(); ++n) {
        QString zpl = it.next().captured(1);
        zpl.replace(QRegularExpression(QStringLiteral("<<[A-Z_]+>>")), QStringLiteral("1234"));
        RenderOptions o;
        o.dpmm = dpmm[n % 3];
        o.heightMm = 60;  // what the templates fill
        RenderResult r;
        const Label l = renderOne(zpl.toUtf8(), &r, o);
        SCOPED_TRACE(zpl.left(80).toStdString());
        EXPECT_TRUE(r.ok());
        EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(decode(l.image, QStringLiteral("zbarimg")), QByteArray("1234"));
    }
    EXPECT_EQ(n, 9);
}

}  // namespace
}  // namespace zpl::testing
