#pragma once
// The drawing back-end: one label's paper (white) and what fields put on it (black dots, no
// anti-aliasing, as a thermal printer burns them). A field draws in its own upright coordinates;
// its placement maps them onto the label in one of the four orientations. A reversed field (^FR,
// ^LR) flips the dots under its ink instead of blackening them.
//
// Thread contract: one canvas per thread.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <memory>

namespace zpl {

enum class Rotation { N, R, I, B };  // normal, 90 clockwise, 180, 270 (read bottom up)

// Where a field's upright box (size w x h, y down) lands on the label. With `typeset` the anchor
// (x, y) takes the box's point (0, baseline) (^FT); otherwise the rotated box's top-left corner (^FO).
QTransform placement(Rotation r, double x, double y, double w, double h, bool typeset, double baseline);

class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }

    // Starts a field: the painter returned draws in the field's coordinates with ink colour ink().
    // `bounds` (field coordinates) limits the work of a reversed field.
    QPainter& beginField(const QTransform& t, bool reverse, const QRectF& bounds);
    void endField();
    QColor ink() const { return reverse_ ? Qt::white : Qt::black; }
    QColor paper() const { return reverse_ ? QColor(0, 0, 0, 0) : Qt::white; }

    // The finished label (the canvas is spent).
    QImage take(bool upsideDown);

private:
    QImage image_;
    QPainter painter_;
    // A reversed field draws white on a transparent layer, XOR-ed onto the label at its end.
    QImage layer_;
    std::unique_ptr<QPainter> layerPainter_;
    QRect layerRect_;
    bool reverse_ = false;
};

// The faces the renderer draws text with: loaded once from the files Debian installs.
struct Faces {
    QString scalable;  // ^A0, ^A@ and the scalable fonts
    QString fixed;     // the bitmap fonts A-H and the rest, drawn in their cells
    QString missing;   // which font files were not found ("" when all were)
};
const Faces& faces();

// A pixel-exact font of `pixelSize` dots (no anti-aliasing, no hinting so widths scale).
QFont makeFont(const QString& family, int pixelSize);

}  // namespace zpl
