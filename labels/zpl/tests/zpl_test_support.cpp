/*
 * Renders labels and measures them the way a test needs them: renderOne keeps the first label,
 * inkBox and inkCount scan pixels through one shared threshold, and decode hands a cropped PNG to
 * an outside decoder. Both pixel scanners convert to RGB32 first because black reads scan lines as
 * 32-bit pixels. decode normalises each tool's output to the bytes it read, or to a bracketed
 * marker such as "<timeout>" that fails any comparison with real data.
 */
#include "labels/zpl/tests/zpl_test_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace zpl::testing {

// Every label of zpl is rendered, but only the first is returned, or a default Label when there is
// none. The whole result, with its warnings and errors, reaches the caller only through a non-null
// result pointer.
Label renderOne(const QByteArray& zpl, RenderResult* result, const RenderOptions& options) {
    RenderResult r = render(zpl, options);
    Label first = r.labels.empty() ? Label{} : r.labels.front();
    if (result) *result = std::move(r);
    return first;
}

namespace {
// This is only valid on RGB32 images, so callers convert first. A dot is ink when its gray level
// is below 128.
bool black(const QImage& img, int x, int y) {
    return qGray(reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]) < 128;
}
}  // namespace

QRect inkBox(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    // The bounds start inverted. right stays -1 on a blank image, and the return below turns that
    // into an empty QRect.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!black(image, x, y)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // The corners are inclusive, so a single dot at (5,7) gives a 1x1 rectangle.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

int inkCount(const QImage& source, const QRect& area) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    // A null area means the whole image. Any other area is clipped to the image, so the loops
    // never read outside it.
    const QRect r = area.isNull() ? image.rect() : area.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) n += black(image, x, y) ? 1 : 0;
    }
    return n;
}

QByteArray decode(const QImage& image, const QString& tool) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("label.png"));
    // The decoders scan every row: give them the symbol with a quiet margin, not the whole label.
    const QRect around = inkBox(image).adjusted(-40, -40, 40, 40).intersected(image.rect());
    if (!image.copy(around).save(file, "PNG")) return "<not saved>";
    QProcess p;
    QStringList args;
    QString program = tool;
    if (tool == QLatin1String("zbarimg")) args << QStringLiteral("-q") << QStringLiteral("--raw");
    if (tool == QLatin1String("dmtxread-gs1")) {
        program = QStringLiteral("dmtxread");
        args << QStringLiteral("-G") << QStringLiteral("29");  // FNC1 shown as GS
    }
    p.start(program, args << file);
    if (!p.waitForFinished(30000)) return "<timeout>";
    QByteArray out = p.readAllStandardOutput();
    if (tool == QLatin1String("ZXingReader")) {
        // "Bytes:      30 31 ..." -> the bytes
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Bytes:\\s+([0-9A-F ]+)$"), QRegularExpression::MultilineOption)
                .match(QString::fromLatin1(out));
        if (!m.hasMatch()) return "<none>";
        return QByteArray::fromHex(m.captured(1).remove(QLatin1Char(' ')).toLatin1());
    }
    // Only the last newline is chopped, so a single symbol compares equal to its data while
    // several symbols stay newline-separated.
    if (tool == QLatin1String("zbarimg") && out.endsWith('\n')) out.chop(1);
    return out;
}

}  // namespace zpl::testing
