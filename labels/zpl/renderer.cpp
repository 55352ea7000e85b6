// The ZPL state machine: commands from the tokenizer run through one table of handlers that change
// the label's state (home, width, defaults) or the current field's (origin, font, barcode, data);
// ^FS hands the field to the drawing code, ^XZ the finished label to the caller.

#include "labels/zpl/zpl.h"

#include "labels/zpl/barcodes.h"
#include "labels/zpl/canvas.h"
#include "labels/zpl/graphics.h"
#include "labels/zpl/text.h"
#include "labels/zpl/tokenizer.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainterPath>
#include <QSet>

#include <cmath>
#include <optional>

namespace zpl {

namespace {

constexpr int kMaxCoordinate = 32000;

Rotation rotationOf(char c, Rotation fallback) {
    switch (c) {
    case 'N': return Rotation::N;
    case 'R': return Rotation::R;
    case 'I': return Rotation::I;
    case 'B': return Rotation::B;
    default: return fallback;
    }
}

// A font of ^A / ^CF: its name ('0' scalable, 'A'-'H' the bitmap fonts, '@' a named font) and size.
struct FontSpec {
    char name = 'A';
    std::optional<Rotation> rotation;
    int height = 0;  // 0: the font's own
    int width = 0;
};

struct BarcodeSpec {
    Kind kind = Kind::Code128;
    std::optional<Rotation> rotation;
    int height = 0;  // 0: ^BY's
    bool interpretation = true;
    bool above = false;
    int magnification = 0;  // QR module, Data Matrix element (dots); 0: default
    int rowHeight = 0;      // PDF417 rows
    SymbolOptions options;
};

struct BlockSpec {
    int width = 0;
    int lines = 1;
    int spacing = 0;
    char justify = 'L';
    int indent = 0;
};

struct GraphicSpec {
    enum Type { None, Box, Circle, Diagonal, Ellipse, Image } type = None;
    int width = 0, height = 0, thickness = 1, rounding = 0;
    bool white = false;
    bool leansLeft = false;
    QImage image;
    int mx = 1, my = 1;
};

struct Field {
    bool typeset = false;
    int x = 0, y = 0;
    int justify = -1;  // -1: ^FW's
    QByteArray data;
    bool hasData = false;
    std::optional<char> hexEscape;
    bool reverse = false;
    std::optional<FontSpec> font;
    std::optional<BarcodeSpec> barcode;
    std::optional<BlockSpec> block;
    GraphicSpec graphic;
    int line = 0;

    bool empty() const { return !hasData && graphic.type == GraphicSpec::None && !barcode; }
};

// What the printer keeps from one label to the next.
struct PrinterState {
    int ci = 0;
    int homeX = 0, homeY = 0, shift = 0, top = 0;
    int printWidth = 0, labelLength = 0;  // 0: not set
    bool upsideDown = false;
    QHash<QString, QImage> graphics;      // ~DG store, by NAME.EXT
};

// What one label format sets.
struct LabelState {
    Rotation fieldRotation = Rotation::N;
    int fieldJustify = 0;
    FontSpec defaultFont;  // ^CF
    int moduleWidth = 2;
    double ratio = 3.0;
    int barHeight = 10;
    bool reverseAll = false;
    int copies = 1;
};

// Bitmap fonts: cell height, character width and gap between characters (dots).
struct BitmapFont {
    char name;
    int height, width, gap;
};
constexpr BitmapFont kBitmapFonts[] = {
    {'A', 9, 5, 1}, {'B', 11, 7, 2}, {'C', 18, 10, 2}, {'D', 18, 10, 2},
    {'E', 28, 15, 5}, {'F', 26, 13, 3}, {'G', 60, 40, 8}, {'H', 21, 13, 6},
};
const BitmapFont* bitmapFont(char name) {
    for (const BitmapFont& f : kBitmapFonts) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

// Splits parameters on the delimiter, at most `maxParts` pieces (the last keeps the rest).
QList<QByteArray> splitParams(const QByteArray& params, char delimiter, int maxParts = 64) {
    QList<QByteArray> out;
    qsizetype start = 0;
    while (out.size() < maxParts - 1) {
        const qsizetype at = params.indexOf(delimiter, start);
        if (at < 0) break;
        out.append(params.mid(start, at - start));
        start = at + 1;
    }
    out.append(params.mid(start));
    return out;
}

class Renderer {
public:
    Renderer(const RenderOptions& options, const std::function<bool(Label&&)>& sink, RenderResult& result)
        : options_(options), sink_(sink), result_(result) {}

    void run(const QByteArray& data);

private:
    using Handler = void (Renderer::*)(const Command&);
    static const QHash<QByteArray, Handler>& table();
    static const QSet<QByteArray>& withoutEffect();

    // input
    void dispatch(const Command& cmd);
    void startLabel(const Command& cmd);
    void endLabel(const Command& cmd);

    // messages
    void warn(const QString& text);
    void warnAt(const Command& cmd, const QString& text);
    void error(const QString& text);
    QString where(int line) const;

    // parameters
    QList<QByteArray> params(const Command& cmd, int maxParts = 64) const {
        return splitParams(cmd.params, tokenizer_->delimiter(), maxParts);
    }
    int number(const Command& cmd, const QList<QByteArray>& p, int i, int fallback, int min, int max);
    char letter(const QList<QByteArray>& p, int i, char fallback) const;
    bool yesNo(const QList<QByteArray>& p, int i, bool fallback) const;

    // handlers: label
    void cmdXA(const Command&);
    void cmdXZ(const Command&);
    void cmdLH(const Command&);
    void cmdLS(const Command&);
    void cmdLT(const Command&);
    void cmdLR(const Command&);
    void cmdPW(const Command&);
    void cmdLL(const Command&);
    void cmdPO(const Command&);
    void cmdPQ(const Command&);
    void cmdCI(const Command&);
    void cmdCF(const Command&);
    void cmdFW(const Command&);
    void cmdBY(const Command&);
    void cmdCC(const Command&);
    void cmdCT(const Command&);
    void cmdCD(const Command&);
    // handlers: field
    void cmdFO(const Command&);
    void cmdFT(const Command&);
    void cmdFD(const Command&);
    void cmdFH(const Command&);
    void cmdFR(const Command&);
    void cmdFB(const Command&);
    void cmdFS(const Command&);
    void cmdA(const Command&);
    void cmdBC(const Command&);
    void cmdB3(const Command&);
    void cmdB2(const Command&);
    void cmdBE(const Command&);
    void cmdB8(const Command&);
    void cmdBU(const Command&);
    void cmdB9(const Command&);
    void cmdBQ(const Command&);
    void cmdBX(const Command&);
    void cmdB7(const Command&);
    void cmdGB(const Command&);
    void cmdGC(const Command&);
    void cmdGD(const Command&);
    void cmdGE(const Command&);
    void cmdGF(const Command&);
    void cmdXG(const Command&);
    void cmdDG(const Command&);
    void cmdID(const Command&);
    void cmdIgnore(const Command&) {}

    // drawing
    void linearBarcode(const Command& cmd, Kind kind, const QList<QByteArray>& p, int heightAt, int hrtAt,
                       int aboveAt, int checkAt);
    void drawField(const Field& f);
    void drawText(const Field& f, const QString& text);
    void drawBarcode(const Field& f);
    void drawGraphic(const Field& f);
    Rotation fieldRotation(const std::optional<Rotation>& r) const { return r.value_or(label_.fieldRotation); }
    QPointF anchor(const Field& f) const;
    QString fieldText(const Field& f) const;

    const RenderOptions& options_;
    const std::function<bool(Label&&)>& sink_;
    RenderResult& result_;
    Tokenizer* tokenizer_ = nullptr;

    PrinterState printer_;
    LabelState label_;
    Field field_;
    std::vector<Command> pending_;  // the open label's commands
    bool inLabel_ = false;
    bool stopped_ = false;
    int labelNumber_ = 0;
    int labelLine_ = 0;
    std::unique_ptr<Canvas> canvas_;
    QSet<QByteArray> warnedUnknown_;
};

// ---------------------------------------------------------------------------------------------
// The command table

const QHash<QByteArray, Renderer::Handler>& Renderer::table() {
    static const QHash<QByteArray, Handler> t = {
        {"XA", &Renderer::cmdXA}, {"XZ", &Renderer::cmdXZ}, {"LH", &Renderer::cmdLH}, {"LS", &Renderer::cmdLS},
        {"LT", &Renderer::cmdLT}, {"LR", &Renderer::cmdLR}, {"PW", &Renderer::cmdPW}, {"LL", &Renderer::cmdLL},
        {"PO", &Renderer::cmdPO}, {"PQ", &Renderer::cmdPQ}, {"CI", &Renderer::cmdCI}, {"CF", &Renderer::cmdCF},
        {"FW", &Renderer::cmdFW}, {"BY", &Renderer::cmdBY}, {"CC", &Renderer::cmdCC}, {"CT", &Renderer::cmdCT},
        {"CD", &Renderer::cmdCD}, {"FO", &Renderer::cmdFO}, {"FT", &Renderer::cmdFT}, {"FD", &Renderer::cmdFD},
        {"FV", &Renderer::cmdFD}, {"FH", &Renderer::cmdFH}, {"FR", &Renderer::cmdFR}, {"FB", &Renderer::cmdFB},
        {"FS", &Renderer::cmdFS}, {"BC", &Renderer::cmdBC}, {"B3", &Renderer::cmdB3}, {"B2", &Renderer::cmdB2},
        {"BE", &Renderer::cmdBE}, {"B8", &Renderer::cmdB8}, {"BU", &Renderer::cmdBU}, {"B9", &Renderer::cmdB9},
        {"BQ", &Renderer::cmdBQ}, {"BX", &Renderer::cmdBX}, {"B7", &Renderer::cmdB7}, {"GB", &Renderer::cmdGB},
        {"GC", &Renderer::cmdGC}, {"GD", &Renderer::cmdGD}, {"GE", &Renderer::cmdGE}, {"GF", &Renderer::cmdGF},
        {"XG", &Renderer::cmdXG}, {"DG", &Renderer::cmdDG}, {"ID", &Renderer::cmdID}, {"FX", &Renderer::cmdIgnore},
    };
    return t;
}

// Printer settings and host queries: they change nothing on the image.
const QSet<QByteArray>& Renderer::withoutEffect() {
    static const QSet<QByteArray> s = {"MM", "MN", "MT", "MD", "PR", "JU", "JZ", "MF", "ML", "SZ", "CW", "PA",
                                       "PF", "SS", "ST", "SC", "JS", "JT", "KD", "KP", "SD", "TA", "JA", "HS",
                                       "HI", "HM", "JC", "JD", "JE", "JR", "PS", "PH", "PP", "RO", "PM", "MU"};
    return s;
}

// ---------------------------------------------------------------------------------------------
// Input

void Renderer::run(const QByteArray& data) {
    if (data.size() > options_.limits.maxInputBytes) {
        error(QStringLiteral("dados ZPL de %1 bytes recusados: o limite é %2 bytes")
                  .arg(data.size())
                  .arg(options_.limits.maxInputBytes));
        return;
    }
    Tokenizer tokenizer(data);
    tokenizer_ = &tokenizer;
    Command cmd;
    int lastLine = 1;
    while (!stopped_ && tokenizer.next(cmd)) {
        lastLine = cmd.line;
        dispatch(cmd);
    }
    if (inLabel_ && !stopped_) {
        error(where(lastLine) + QStringLiteral("etiqueta %1 sem ^XZ no fim dos dados").arg(labelNumber_));
        Command end;
        end.line = lastLine;
        endLabel(end);
    }
    if (labelNumber_ == 0 && result_.errors.isEmpty()) error(QStringLiteral("nenhuma etiqueta (^XA ... ^XZ) nos dados"));
    tokenizer_ = nullptr;
}

void Renderer::dispatch(const Command& cmd) {
    // Prefix changes and stored graphics act at once, inside or outside a label.
    if (cmd.name == "CC" || cmd.name == "CT" || cmd.name == "CD") {
        (this->*table().value(cmd.name))(cmd);
        return;
    }
    if (cmd.name == "DG" || cmd.name == "ID") {
        (this->*table().value(cmd.name))(cmd);
        return;
    }
    if (cmd.name == "XA") {
        startLabel(cmd);
        return;
    }
    if (!inLabel_) {
        if (!withoutEffect().contains(cmd.name) && cmd.name != "XZ")
            warnAt(cmd, QStringLiteral("comando %1%2 fora de ^XA ... ^XZ ignorado")
                            .arg(QChar::fromLatin1(cmd.prefix))
                            .arg(QString::fromLatin1(cmd.name)));
        return;
    }
    if (cmd.name == "XZ") {
        endLabel(cmd);
        return;
    }
    pending_.push_back(cmd);
}

void Renderer::startLabel(const Command& cmd) {
    if (inLabel_) {
        error(where(cmd.line) + QStringLiteral("^XA antes do ^XZ da etiqueta %1").arg(labelNumber_));
        endLabel(cmd);
        if (stopped_) return;
    }
    ++labelNumber_;
    if (labelNumber_ > options_.limits.maxLabels) {
        warn(QStringLiteral("somente as primeiras %1 etiquetas foram desenhadas").arg(options_.limits.maxLabels));
        stopped_ = true;
        return;
    }
    inLabel_ = true;
    labelLine_ = cmd.line;
    pending_.clear();
}

void Renderer::endLabel(const Command& end) {
    inLabel_ = false;
    label_ = LabelState{};
    field_ = Field{};
    warnedUnknown_.clear();

    // The size first: ^PW and ^LL act on the whole label wherever they stand.
    for (const Command& c : pending_) {
        if (!c.control && (c.name == "PW" || c.name == "LL")) (this->*table().value(c.name))(c);
    }
    const int dpmm = options_.dpmm;
    int width = options_.widthMm > 0 ? int(std::lround(options_.widthMm * dpmm))
                : printer_.printWidth > 0 ? printer_.printWidth
                                          : 100 * dpmm;
    int height = options_.heightMm > 0 ? int(std::lround(options_.heightMm * dpmm))
                 : printer_.labelLength > 0 ? printer_.labelLength
                                            : 150 * dpmm;
    const Limits& lim = options_.limits;
    if (width > lim.maxSideDots || height > lim.maxSideDots) {
        warn(where(labelLine_) + QStringLiteral("etiqueta de %1 x %2 pontos reduzida ao limite de %3 pontos por lado")
                                     .arg(width)
                                     .arg(height)
                                     .arg(lim.maxSideDots));
        width = std::min(width, lim.maxSideDots);
        height = std::min(height, lim.maxSideDots);
    }
    if (qint64(width) * height > lim.maxAreaDots) {
        const int clipped = int(lim.maxAreaDots / width);
        warn(where(labelLine_) + QStringLiteral("comprimento da etiqueta reduzido de %1 para %2 pontos (limite de área)")
                                     .arg(height)
                                     .arg(clipped));
        height = clipped;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);

    canvas_ = std::make_unique<Canvas>(width, height);
    for (const Command& c : pending_) {
        if (!c.control && (c.name == "PW" || c.name == "LL")) continue;
        const auto it = table().constFind(c.name);
        if (it != table().constEnd()) {
            (this->*it.value())(c);
        } else if (!c.control && c.name.size() == 2 && c.name[0] == 'A') {
            cmdA(c);
        } else if (!withoutEffect().contains(c.name)) {
            if (!warnedUnknown_.contains(c.name)) {
                warnedUnknown_.insert(c.name);
                warnAt(c, QStringLiteral("comando %1%2 desconhecido ignorado")
                              .arg(QChar::fromLatin1(c.prefix))
                              .arg(QString::fromLatin1(c.name)));
            }
        }
    }
    if (!field_.empty()) {
        warn(where(field_.line) + QStringLiteral("campo sem ^FS antes do ^XZ"));
        drawField(field_);
    }
    pending_.clear();

    Label out;
    out.number = labelNumber_;
    out.copies = label_.copies;
    out.image = canvas_->take(printer_.upsideDown);
    canvas_.reset();
    (void)end;
    if (sink_) {
        if (!sink_(std::move(out))) stopped_ = true;
    } else {
        result_.labels.push_back(std::move(out));
    }
}

// ---------------------------------------------------------------------------------------------
// Messages and parameters

QString Renderer::where(int line) const {
    return labelNumber_ > 0 ? QStringLiteral("etiqueta %1, linha %2: ").arg(labelNumber_).arg(line)
                            : QStringLiteral("linha %1: ").arg(line);
}

void Renderer::warn(const QString& text) { result_.warnings.append(text); }

void Renderer::warnAt(const Command& cmd, const QString& text) { warn(where(cmd.line) + text); }

void Renderer::error(const QString& text) { result_.errors.append(text); }

int Renderer::number(const Command& cmd, const QList<QByteArray>& p, int i, int fallback, int min, int max) {
    if (i >= p.size()) return fallback;
    const QByteArray v = p[i].trimmed();
    if (v.isEmpty()) return fallback;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d)) {
        warnAt(cmd, QStringLiteral("^%1: valor \"%2\" inválido; usado %3")
                        .arg(QString::fromLatin1(cmd.name), QString::fromLatin1(v.left(20)))
                        .arg(fallback));
        return fallback;
    }
    if (d < min || d > max) {
        const int clipped = d < min ? min : max;
        warnAt(cmd, QStringLiteral("^%1: valor %2 fora do intervalo %3..%4; usado %5")
                        .arg(QString::fromLatin1(cmd.name), QString::fromLatin1(v.left(20)))
                        .arg(min)
                        .arg(max)
                        .arg(clipped));
        return clipped;
    }
    return int(d);
}

char Renderer::letter(const QList<QByteArray>& p, int i, char fallback) const {
    if (i >= p.size()) return fallback;
    const QByteArray v = p[i].trimmed().toUpper();
    return v.isEmpty() ? fallback : v[0];
}

bool Renderer::yesNo(const QList<QByteArray>& p, int i, bool fallback) const {
    const char c = letter(p, i, fallback ? 'Y' : 'N');
    return c == 'Y' ? true : c == 'N' ? false : fallback;
}

// ---------------------------------------------------------------------------------------------
// Label commands

void Renderer::cmdXA(const Command&) {}
void Renderer::cmdXZ(const Command&) {}

void Renderer::cmdLH(const Command& c) {
    const auto p = params(c);
    printer_.homeX = number(c, p, 0, printer_.homeX, 0, kMaxCoordinate);
    printer_.homeY = number(c, p, 1, printer_.homeY, 0, kMaxCoordinate);
}

void Renderer::cmdLS(const Command& c) { printer_.shift = number(c, params(c), 0, 0, -9999, 9999); }
void Renderer::cmdLT(const Command& c) { printer_.top = number(c, params(c), 0, 0, -120, 120); }
void Renderer::cmdLR(const Command& c) { label_.reverseAll = yesNo(params(c), 0, false); }

void Renderer::cmdPW(const Command& c) {
    const int w = number(c, params(c), 0, printer_.printWidth, 2, kMaxCoordinate);
    printer_.printWidth = w;
}

void Renderer::cmdLL(const Command& c) {
    const int l = number(c, params(c), 0, printer_.labelLength, 1, kMaxCoordinate);
    printer_.labelLength = l;
}

void Renderer::cmdPO(const Command& c) { printer_.upsideDown = letter(params(c), 0, 'N') == 'I'; }
void Renderer::cmdPQ(const Command& c) { label_.copies = number(c, params(c), 0, 1, 1, 99999999); }

void Renderer::cmdCI(const Command& c) {
    const int ci = number(c, params(c), 0, 0, 0, 36);
    if (!isKnownCharset(ci)) warnAt(c, QStringLiteral("^CI%1 não suportado; lido como página de código 850").arg(ci));
    printer_.ci = ci;
}

void Renderer::cmdCF(const Command& c) {
    const auto p = params(c);
    FontSpec& f = label_.defaultFont;
    const char name = letter(p, 0, f.name);
    if (name != f.name) f.height = f.width = 0;
    f.name = name;
    f.height = number(c, p, 1, f.height, 0, kMaxCoordinate);
    f.width = number(c, p, 2, f.width, 0, kMaxCoordinate);
}

void Renderer::cmdFW(const Command& c) {
    const auto p = params(c);
    label_.fieldRotation = rotationOf(letter(p, 0, 'N'), label_.fieldRotation);
    label_.fieldJustify = number(c, p, 1, label_.fieldJustify, 0, 2);
}

void Renderer::cmdBY(const Command& c) {
    const auto p = params(c);
    label_.moduleWidth = number(c, p, 0, label_.moduleWidth, 1, 10);
    if (p.size() > 1 && !p[1].trimmed().isEmpty()) {
        bool ok = false;
        const double r = p[1].trimmed().toDouble(&ok);
        if (ok && r >= 2.0 && r <= 3.0) label_.ratio = r;
        else warnAt(c, QStringLiteral("^BY: razão \"%1\" fora de 2.0..3.0 ignorada").arg(QString::fromLatin1(p[1].left(20))));
    }
    label_.barHeight = number(c, p, 2, label_.barHeight, 1, kMaxCoordinate);
}

void Renderer::cmdCC(const Command& c) {
    if (!c.params.isEmpty()) tokenizer_->setFormatPrefix(c.params[0]);
}
void Renderer::cmdCT(const Command& c) {
    if (!c.params.isEmpty()) tokenizer_->setControlPrefix(c.params[0]);
}
void Renderer::cmdCD(const Command& c) {
    if (!c.params.isEmpty()) tokenizer_->setDelimiter(c.params[0]);
}

// ---------------------------------------------------------------------------------------------
// Field commands

void Renderer::cmdFO(const Command& c) {
    const auto p = params(c);
    field_.typeset = false;
    field_.x = number(c, p, 0, 0, 0, kMaxCoordinate);
    field_.y = number(c, p, 1, 0, 0, kMaxCoordinate);
    field_.justify = number(c, p, 2, -1, 0, 2);
    field_.line = c.line;
}

void Renderer::cmdFT(const Command& c) {
    cmdFO(c);
    field_.typeset = true;
}

void Renderer::cmdFD(const Command& c) {
    QByteArray data = c.params;
    if (data.size() > options_.limits.maxFieldChars) {
        warnAt(c, QStringLiteral("dados do campo com %1 bytes cortados em %2").arg(data.size()).arg(options_.limits.maxFieldChars));
        data.truncate(options_.limits.maxFieldChars);
    }
    field_.data = data;
    field_.hasData = true;
    if (field_.line == 0) field_.line = c.line;
}

void Renderer::cmdFH(const Command& c) { field_.hexEscape = c.params.isEmpty() ? '_' : c.params[0]; }
void Renderer::cmdFR(const Command&) { field_.reverse = true; }

void Renderer::cmdFB(const Command& c) {
    const auto p = params(c);
    BlockSpec b;
    b.width = number(c, p, 0, 0, 0, kMaxCoordinate);
    b.lines = number(c, p, 1, 1, 1, 9999);
    b.spacing = number(c, p, 2, 0, -9999, 9999);
    b.justify = letter(p, 3, 'L');
    if (!QByteArray("LCRJ").contains(b.justify)) b.justify = 'L';
    b.indent = number(c, p, 4, 0, 0, 9999);
    field_.block = b;
}

void Renderer::cmdFS(const Command&) {
    if (!field_.empty()) drawField(field_);
    field_ = Field{};
}

void Renderer::cmdA(const Command& c) {
    // ^Afo,h,w (f is the second character of the name) and ^A@o,h,w,d:o.x
    const auto p = params(c);
    FontSpec f;
    f.name = c.name[1];
    if (p.size() > 0 && !p[0].trimmed().isEmpty()) f.rotation = rotationOf(letter(p, 0, 'N'), label_.fieldRotation);
    f.height = number(c, p, 1, 0, 0, kMaxCoordinate);
    f.width = number(c, p, 2, 0, 0, kMaxCoordinate);
    field_.font = f;
}

void Renderer::linearBarcode(const Command& c, Kind kind, const QList<QByteArray>& p, int heightAt, int hrtAt,
                             int aboveAt, int checkAt) {
    BarcodeSpec b;
    b.kind = kind;
    if (p.size() > 0 && !p[0].trimmed().isEmpty()) b.rotation = rotationOf(letter(p, 0, 'N'), label_.fieldRotation);
    b.height = number(c, p, heightAt, 0, 1, kMaxCoordinate);
    b.interpretation = yesNo(p, hrtAt, true);
    b.above = yesNo(p, aboveAt, false);
    if (checkAt >= 0) b.options.checkDigit = yesNo(p, checkAt, false);
    field_.barcode = b;
}

void Renderer::cmdBC(const Command& c) {
    const auto p = params(c);
    linearBarcode(c, Kind::Code128, p, 1, 2, 3, -1);
    if (yesNo(p, 4, false)) warnAt(c, QStringLiteral("^BC: dígito UCC (parâmetro e) não desenhado"));
    const char mode = letter(p, 5, 'N');
    field_.barcode->options.mode = QByteArray("NUAD").contains(mode) ? mode : 'N';
}

void Renderer::cmdB3(const Command& c) { linearBarcode(c, Kind::Code39, params(c), 2, 3, 4, 1); }
void Renderer::cmdB2(const Command& c) { linearBarcode(c, Kind::Interleaved2of5, params(c), 1, 2, 3, 4); }
void Renderer::cmdBE(const Command& c) { linearBarcode(c, Kind::Ean13, params(c), 1, 2, 3, -1); }
void Renderer::cmdB8(const Command& c) { linearBarcode(c, Kind::Ean8, params(c), 1, 2, 3, -1); }
void Renderer::cmdBU(const Command& c) { linearBarcode(c, Kind::UpcA, params(c), 1, 2, 3, -1); }
void Renderer::cmdB9(const Command& c) { linearBarcode(c, Kind::UpcE, params(c), 1, 2, 3, -1); }

void Renderer::cmdBQ(const Command& c) {
    const auto p = params(c);
    BarcodeSpec b;
    b.kind = Kind::Qr;
    b.rotation = Rotation::N;  // QR ignores ^FW and its own orientation
    b.options.qrModel = number(c, p, 1, 2, 1, 2);
    b.magnification = number(c, p, 2, 0, 1, 10);
    b.interpretation = false;
    field_.barcode = b;
}

void Renderer::cmdBX(const Command& c) {
    const auto p = params(c);
    BarcodeSpec b;
    b.kind = Kind::DataMatrix;
    if (p.size() > 0 && !p[0].trimmed().isEmpty()) b.rotation = rotationOf(letter(p, 0, 'N'), label_.fieldRotation);
    b.magnification = number(c, p, 1, 0, 1, kMaxCoordinate);
    b.options.dmQuality = number(c, p, 2, 0, 0, 200);
    b.options.dmColumns = number(c, p, 3, 0, 0, 144);
    b.options.dmRows = number(c, p, 4, 0, 0, 144);
    if (p.size() > 6 && !p[6].isEmpty()) b.options.dmEscape = p[6][0];
    b.interpretation = false;
    field_.barcode = b;
}

void Renderer::cmdB7(const Command& c) {
    const auto p = params(c);
    BarcodeSpec b;
    b.kind = Kind::Pdf417;
    if (p.size() > 0 && !p[0].trimmed().isEmpty()) b.rotation = rotationOf(letter(p, 0, 'N'), label_.fieldRotation);
    b.rowHeight = number(c, p, 1, 0, 1, kMaxCoordinate);
    b.options.pdfSecurity = number(c, p, 2, 0, 0, 8);
    b.options.pdfColumns = number(c, p, 3, 0, 0, 30);
    b.options.pdfRows = number(c, p, 4, 0, 0, 90);
    if (b.options.pdfRows > 0 && b.options.pdfRows < 3) b.options.pdfRows = 3;
    b.options.pdfTruncated = yesNo(p, 5, false);
    b.interpretation = false;
    field_.barcode = b;
}

void Renderer::cmdGB(const Command& c) {
    const auto p = params(c);
    GraphicSpec& g = field_.graphic;
    g = GraphicSpec{};
    g.type = GraphicSpec::Box;
    g.thickness = number(c, p, 2, 1, 1, kMaxCoordinate);
    g.width = std::max(number(c, p, 0, g.thickness, 1, kMaxCoordinate), g.thickness);
    g.height = std::max(number(c, p, 1, g.thickness, 1, kMaxCoordinate), g.thickness);
    g.white = letter(p, 3, 'B') == 'W';
    g.rounding = number(c, p, 4, 0, 0, 8);
}

void Renderer::cmdGC(const Command& c) {
    const auto p = params(c);
    GraphicSpec& g = field_.graphic;
    g = GraphicSpec{};
    g.type = GraphicSpec::Circle;
    g.width = g.height = number(c, p, 0, 3, 3, 4095);
    g.thickness = number(c, p, 1, 1, 1, 4095);
    g.white = letter(p, 2, 'B') == 'W';
}

void Renderer::cmdGE(const Command& c) {
    const auto p = params(c);
    GraphicSpec& g = field_.graphic;
    g = GraphicSpec{};
    g.type = GraphicSpec::Ellipse;
    g.thickness = number(c, p, 2, 1, 1, 4095);
    g.width = number(c, p, 0, g.thickness, 3, 4095);
    g.height = number(c, p, 1, g.thickness, 3, 4095);
    g.white = letter(p, 3, 'B') == 'W';
}

void Renderer::cmdGD(const Command& c) {
    const auto p = params(c);
    GraphicSpec& g = field_.graphic;
    g = GraphicSpec{};
    g.type = GraphicSpec::Diagonal;
    g.thickness = number(c, p, 2, 1, 1, kMaxCoordinate);
    g.width = number(c, p, 0, g.thickness, 3, kMaxCoordinate);
    g.height = number(c, p, 1, g.thickness, 3, kMaxCoordinate);
    g.white = letter(p, 3, 'B') == 'W';
    const char o = letter(p, 4, 'R');
    g.leansLeft = o == 'L' || o == '\\';
}

void Renderer::cmdGF(const Command& c) {
    // ^GFa,b,c,d,data: compression, binary byte count, graphic byte count, bytes per row
    const auto p = params(c, 5);
    const char type = letter(p, 0, 'A');
    if (type != 'A') {
        warnAt(c, QStringLiteral("^GF no formato %1 não suportado; campo ignorado").arg(QChar::fromLatin1(type)));
        return;
    }
    const int total = number(c, p, 2, 0, 0, options_.limits.maxGraphicBytes);
    const int perRow = number(c, p, 3, 0, 0, 9999);
    QString why;
    QImage img = decodeGraphic(p.value(4), total, perRow, why);
    if (img.isNull()) {
        warnAt(c, QStringLiteral("^GF: ") + why);
        return;
    }
    GraphicSpec& g = field_.graphic;
    g = GraphicSpec{};
    g.type = GraphicSpec::Image;
    g.image = img;
}

namespace {
// "R:LOGO.GRF", "LOGO" -> "LOGO.GRF": graphics are found by name, whatever the drive.
QString graphicKey(const QByteArray& name) {
    QString n = QString::fromLatin1(name.trimmed()).toUpper();
    const qsizetype colon = n.indexOf(QLatin1Char(':'));
    if (colon >= 0) n = n.mid(colon + 1);
    if (!n.contains(QLatin1Char('.'))) n += QStringLiteral(".GRF");
    return n;
}
}  // namespace

void Renderer::cmdDG(const Command& c) {
    // ~DGd:o.x,t,w,data
    const auto p = params(c, 4);
    const QString key = graphicKey(p.value(0));
    const int total = number(c, p, 1, 0, 0, options_.limits.maxGraphicBytes);
    const int perRow = number(c, p, 2, 0, 0, 9999);
    QString why;
    QImage img = decodeGraphic(p.value(3), total, perRow, why);
    if (img.isNull()) {
        warnAt(c, QStringLiteral("~DG %1: ").arg(key) + why);
        return;
    }
    if (printer_.graphics.size() >= 256 && !printer_.graphics.contains(key)) {
        warnAt(c, QStringLiteral("~DG %1: memória de gráficos cheia (256 gráficos)").arg(key));
        return;
    }
    printer_.graphics.insert(key, img);
}

void Renderer::cmdID(const Command& c) { printer_.graphics.remove(graphicKey(splitParams(c.params, ',').value(0))); }

void Renderer::cmdXG(const Command& c) {
    const auto p = params(c);
    const QString key = graphicKey(p.value(0));
    const auto it = printer_.graphics.constFind(key);
    if (it == printer_.graphics.constEnd()) {
        warnAt(c, QStringLiteral("^XG: gráfico %1 não carregado (~DG)").arg(key));
        return;
    }
    GraphicSpec& g = field_.graphic;
    g = GraphicSpec{};
    g.type = GraphicSpec::Image;
    g.image = *it;
    g.mx = number(c, p, 1, 1, 1, 10);
    g.my = number(c, p, 2, 1, 1, 10);
}

// ---------------------------------------------------------------------------------------------
// Drawing

QPointF Renderer::anchor(const Field& f) const {
    return QPointF(f.x + printer_.homeX - printer_.shift, f.y + printer_.homeY + printer_.top);
}

QString Renderer::fieldText(const Field& f) const {
    const QByteArray bytes = f.hexEscape ? applyHexEscapes(f.data, *f.hexEscape) : f.data;
    return decodeField(bytes, printer_.ci);
}

void Renderer::drawField(const Field& f) {
    if (f.graphic.type != GraphicSpec::None && !f.barcode) {
        drawGraphic(f);
    } else if (f.barcode) {
        drawBarcode(f);
    } else if (f.hasData) {
        drawText(f, fieldText(f));
    }
}

namespace {

// A text line and where it starts within its block.
struct Line {
    QString text;
    double x = 0;
    double wordSpacing = 0;  // extra dots between words (justified lines)
};

struct TextStyle {
    QFont font;
    double scaleX = 1;      // horizontal stretch of the drawn glyphs
    double cellHeight = 0;  // the font's height in dots
    double baseline = 0;    // from the top of the cell
    double charWidth = 0;   // fixed-pitch fonts: each character's advance; 0 for proportional
};

double advance(const TextStyle& s, const QFontMetricsF& fm, const QString& text) {
    if (s.charWidth > 0) return s.charWidth * text.size();
    return fm.horizontalAdvance(text) * s.scaleX;
}

// Breaks `text` into the lines of a field block: words wrap at the block width, "\&" breaks the
// line, a word too long for a line is cut with a hyphen.
QStringList wrapBlock(const TextStyle& s, const QFontMetricsF& fm, const QString& text, double width, double indent) {
    QStringList lines;
    QString plain = text;
    plain.replace(QStringLiteral("\\\\"), QStringLiteral("\x01"));
    const QStringList paragraphs = plain.split(QStringLiteral("\\&"));
    for (const QString& para : paragraphs) {
        QString current;
        const QStringList words = para.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString word : words) {
            word.replace(QLatin1Char('\x01'), QLatin1Char('\\'));
            const double room = width - (lines.isEmpty() ? 0 : indent);
            const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (advance(s, fm, candidate) <= room || room <= 0) {
                current = candidate;
                continue;
            }
            if (!current.isEmpty()) {
                lines.append(current);
                current.clear();
            }
            // A word wider than a line: cut it with a hyphen at the block's edge.
            while (advance(s, fm, word) > width - (lines.isEmpty() ? 0 : indent) && word.size() > 1) {
                const double r = width - (lines.isEmpty() ? 0 : indent);
                int fit = 1;
                while (fit < word.size() - 1 && advance(s, fm, word.left(fit + 1) + QLatin1Char('-')) <= r) ++fit;
                lines.append(word.left(fit) + QLatin1Char('-'));
                word = word.mid(fit);
                if (lines.size() > 9999) break;
            }
            current = word;
        }
        lines.append(current);
        if (lines.size() > 9999) break;
    }
    return lines;
}

}  // namespace

void Renderer::drawText(const Field& f, const QString& text) {
    const FontSpec fonte = f.font.value_or(label_.defaultFont);
    const Rotation rot = fieldRotation(f.font ? f.font->rotation : label_.defaultFont.rotation);
    TextStyle s;
    QFontMetricsF fm(QFont{});
    if (const BitmapFont* bf = bitmapFont(fonte.name)) {
        const int mh = fonte.height > 0 ? std::max(1, int(std::lround(double(fonte.height) / bf->height))) : 1;
        const int mw = fonte.width > 0 ? std::max(1, int(std::lround(double(fonte.width) / bf->width))) : mh;
        s.cellHeight = bf->height * mh;
        s.font = makeFont(faces().fixed, int(s.cellHeight));
        fm = QFontMetricsF(s.font);
        s.charWidth = double(bf->width + bf->gap) * mw;
        s.scaleX = s.charWidth / std::max(1.0, fm.horizontalAdvance(QLatin1Char('M')));
    } else {
        // The scalable font: height and width in dots, one taken for the other when missing.
        int h = fonte.height, w = fonte.width;
        if (h == 0 && w == 0) {
            h = label_.defaultFont.height > 0 ? label_.defaultFont.height : 9;
            w = label_.defaultFont.width > 0 ? label_.defaultFont.width : h;
        }
        if (h == 0) h = w;
        if (w == 0) w = h;
        s.cellHeight = h;
        s.font = makeFont(faces().scalable, h);
        fm = QFontMetricsF(s.font);
        s.scaleX = double(w) / h;
    }
    // The baseline on a dot row: the font's share of ascent in the cell.
    s.baseline = std::round(s.cellHeight * fm.ascent() / std::max(1.0, fm.ascent() + fm.descent()));

    std::vector<Line> lines;
    double boxWidth = 0, boxHeight = s.cellHeight, typesetBaseline = s.baseline;
    if (f.block) {
        const BlockSpec& b = *f.block;
        if (b.width < s.charWidth || b.width <= 0) return;  // narrower than a character: not printed
        const QStringList wrapped = wrapBlock(s, fm, text, b.width, b.indent);
        const double lineHeight = s.cellHeight + b.spacing;
        for (int i = 0; i < wrapped.size(); ++i) {
            Line l;
            l.text = wrapped[i];
            const double start = i == 0 ? 0 : b.indent;
            const double free = b.width - start - advance(s, fm, l.text);
            if (b.justify == 'C') l.x = start + free / 2;
            else if (b.justify == 'R') l.x = start + free;
            else l.x = start;
            if (b.justify == 'J' && i + 1 < wrapped.size() && l.text.count(QLatin1Char(' ')) > 0 && free > 0)
                l.wordSpacing = free / l.text.count(QLatin1Char(' '));
            lines.push_back(l);
        }
        boxWidth = b.width;
        boxHeight = lineHeight * (b.lines - 1) + s.cellHeight;
        typesetBaseline = lineHeight * (b.lines - 1) + s.baseline;
        const QTransform t = placement(rot, anchor(f).x(), anchor(f).y(), boxWidth, boxHeight, f.typeset, typesetBaseline);
        QPainter& p = canvas_->beginField(t, f.reverse || label_.reverseAll, QRectF(0, 0, boxWidth, boxHeight));
        p.setFont(s.font);
        p.setPen(canvas_->ink());
        for (size_t i = 0; i < lines.size(); ++i) {
            const int row = std::min<int>(int(i), b.lines - 1);
            const double y = row * lineHeight + s.baseline;
            const Line& l = lines[i];
            p.save();
            p.translate(l.x, y);
            p.scale(s.scaleX, 1);
            if (l.wordSpacing > 0) {
                double x = 0;
                for (const QString& word : l.text.split(QLatin1Char(' '))) {
                    p.drawText(QPointF(x, 0), word);
                    x += (fm.horizontalAdvance(word + QLatin1Char(' ')) + l.wordSpacing / s.scaleX);
                }
            } else {
                p.drawText(QPointF(0, 0), l.text);
            }
            p.restore();
        }
        canvas_->endField();
        return;
    }

    boxWidth = advance(s, fm, text);
    QTransform t = placement(rot, anchor(f).x(), anchor(f).y(), boxWidth, boxHeight, f.typeset, typesetBaseline);
    const int justify = f.justify >= 0 ? f.justify : label_.fieldJustify;
    if (justify == 1) t = QTransform::fromTranslate(-boxWidth, 0) * t;  // the origin is the text's end
    QPainter& p = canvas_->beginField(t, f.reverse || label_.reverseAll, QRectF(0, 0, boxWidth, boxHeight));
    p.setFont(s.font);
    p.setPen(canvas_->ink());
    p.translate(0, s.baseline);
    p.scale(s.scaleX, 1);
    if (s.charWidth > 0) {
        // fixed pitch: each character in its cell
        const double step = s.charWidth / s.scaleX;
        for (int i = 0; i < text.size(); ++i) p.drawText(QPointF(i * step, 0), QString(text[i]));
    } else {
        p.drawText(QPointF(0, 0), text);
    }
    canvas_->endField();
}

void Renderer::drawBarcode(const Field& f) {
    const BarcodeSpec& b = *f.barcode;
    QByteArray data = f.hexEscape ? applyHexEscapes(f.data, *f.hexEscape) : f.data;
    if (!f.hasData) {
        warn(where(f.line) + QStringLiteral("código de barras sem ^FD"));
        return;
    }
    const Symbol sym = encode(b.kind, data, b.options);
    if (!sym.error.isEmpty()) {
        warn(where(f.line) + QStringLiteral("código de barras não desenhado: ") + sym.error);
        return;
    }
    if (!sym.warning.isEmpty()) warn(where(f.line) + sym.warning);
    const Rotation rot = b.kind == Kind::Qr ? Rotation::N : fieldRotation(b.rotation);

    // Module size and row heights in dots.
    const bool matrix = b.kind == Kind::Qr || b.kind == Kind::DataMatrix;
    double moduleW = label_.moduleWidth, rowH = 0;
    if (b.kind == Kind::Qr) {
        const int m = b.magnification > 0 ? b.magnification
                      : options_.dpmm <= 6 ? 1 : options_.dpmm <= 8 ? 2 : options_.dpmm <= 12 ? 3 : 6;
        moduleW = rowH = m;
    } else if (b.kind == Kind::DataMatrix) {
        moduleW = rowH = b.magnification > 0 ? b.magnification : std::max(1, label_.moduleWidth);
    } else if (b.kind == Kind::Pdf417) {
        rowH = double(b.rowHeight > 0 ? b.rowHeight : label_.barHeight) * label_.moduleWidth;
    } else {
        rowH = b.height > 0 ? b.height : label_.barHeight;
    }
    // Bar widths: a run of modules, wide runs of two-width symbologies at ^BY's ratio.
    auto runWidth = [&](int modules) {
        if (sym.twoWidths && modules > 1) return std::round(moduleW * label_.ratio);
        return moduleW * modules;
    };
    double symbolW = 0;
    {
        const QByteArray& row = sym.modules.front();
        int x = 0;
        while (x < sym.width) {
            int n = 1;
            while (x + n < sym.width && row[x + n] == row[x]) ++n;
            symbolW += runWidth(n);
            x += n;
        }
    }
    const double symbolH = rowH * sym.rows;
    const bool hrt = b.interpretation && !matrix && !sym.text.isEmpty();
    const double hrtH = hrt ? std::max(10.0, 9.0 * moduleW) : 0;
    const double barsTop = hrt && b.above ? hrtH + 2 : 0;
    const double boxH = symbolH + (hrt ? hrtH + 2 : 0);
    const QTransform t = placement(rot, anchor(f).x(), anchor(f).y(), symbolW, boxH, f.typeset, barsTop + symbolH);
    QPainter& p = canvas_->beginField(t, f.reverse || label_.reverseAll, QRectF(0, 0, symbolW, boxH));
    p.setPen(Qt::NoPen);
    p.setBrush(canvas_->ink());
    for (int r = 0; r < sym.rows; ++r) {
        const QByteArray& row = sym.modules[size_t(r)];
        double x = 0;
        int m = 0;
        while (m < sym.width) {
            int n = 1;
            while (m + n < sym.width && row[m + n] == row[m]) ++n;
            const double w = runWidth(n);
            if (row[m]) p.drawRect(QRectF(x, barsTop + r * rowH, w, rowH));
            x += w;
            m += n;
        }
    }
    if (hrt) {
        QFont font = makeFont(faces().scalable, int(hrtH));
        p.setFont(font);
        p.setPen(canvas_->ink());
        const QFontMetricsF fm(font);
        const double tw = fm.horizontalAdvance(sym.text);
        const double baseline = hrtH * fm.ascent() / std::max(1.0, fm.ascent() + fm.descent());
        const double y = b.above ? baseline : symbolH + 2 + baseline;
        p.drawText(QPointF((symbolW - tw) / 2, y), sym.text);
    }
    canvas_->endField();
}

void Renderer::drawGraphic(const Field& f) {
    const GraphicSpec& g = f.graphic;
    double w = g.width, h = g.height;
    if (g.type == GraphicSpec::Image) {
        w = double(g.image.width()) * g.mx;
        h = double(g.image.height()) * g.my;
    }
    const Rotation rot = Rotation::N;  // graphics do not turn with ^FW
    const QTransform t = placement(rot, anchor(f).x(), anchor(f).y(), w, h, f.typeset, h);
    const bool reverse = f.reverse || label_.reverseAll;
    QPainter& p = canvas_->beginField(t, reverse, QRectF(0, 0, w, h));
    p.setPen(Qt::NoPen);
    p.setBrush(g.white && !reverse ? QColor(Qt::white) : canvas_->ink());
    const double th = g.thickness;
    switch (g.type) {
    case GraphicSpec::Box: {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        const double radius = g.rounding * std::min(w, h) / 16.0;
        path.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
        if (th * 2 < w && th * 2 < h) {
            const double inner = std::max(0.0, radius - th);
            path.addRoundedRect(QRectF(th, th, w - 2 * th, h - 2 * th), inner, inner);
        }
        if (g.rounding == 0) {
            // Rectangles exactly on the dot grid.
            p.drawRect(QRectF(0, 0, w, std::min(th, h)));
            if (h > th) p.drawRect(QRectF(0, h - std::min(th, h - th), w, std::min(th, h - th)));
            if (h > 2 * th) {
                p.drawRect(QRectF(0, th, std::min(th, w), h - 2 * th));
                if (w > th) p.drawRect(QRectF(w - std::min(th, w - th), th, std::min(th, w - th), h - 2 * th));
            }
        } else {
            p.drawPath(path);
        }
        break;
    }
    case GraphicSpec::Circle:
    case GraphicSpec::Ellipse: {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addEllipse(QRectF(0, 0, w, h));
        if (th * 2 < w && th * 2 < h) path.addEllipse(QRectF(th, th, w - 2 * th, h - 2 * th));
        p.drawPath(path);
        break;
    }
    case GraphicSpec::Diagonal: {
        QPolygonF poly;
        if (g.leansLeft) poly << QPointF(0, 0) << QPointF(th, 0) << QPointF(w, h) << QPointF(w - th, h);
        else poly << QPointF(0, h) << QPointF(w - th, 0) << QPointF(w, 0) << QPointF(th, h);
        p.drawPolygon(poly);
        break;
    }
    case GraphicSpec::Image: {
        QImage img = g.image;
        img.setColorTable({qRgba(0, 0, 0, 0), canvas_->ink().rgba()});
        p.drawImage(QRectF(0, 0, w, h), img);
        break;
    }
    case GraphicSpec::None:
        break;
    }
    canvas_->endField();
}

}  // namespace

bool isSupportedDpmm(int dpmm) { return dpmm == 6 || dpmm == 8 || dpmm == 12 || dpmm == 24; }

RenderResult render(const QByteArray& zpl, const RenderOptions& options, const std::function<bool(Label&&)>& sink) {
    RenderResult result;
    if (!isSupportedDpmm(options.dpmm)) {
        result.errors.append(QStringLiteral("resolução de %1 pontos/mm não suportada (6, 8, 12 ou 24)").arg(options.dpmm));
        return result;
    }
    if (options.widthMm < 0 || options.heightMm < 0 || !std::isfinite(options.widthMm) ||
        !std::isfinite(options.heightMm)) {
        result.errors.append(QStringLiteral("tamanho de etiqueta negativo ou inválido"));
        return result;
    }
    Renderer r(options, sink, result);
    r.run(zpl);
    return result;
}

RenderResult render(const QByteArray& zpl, const RenderOptions& options) { return render(zpl, options, {}); }

}  // namespace zpl
