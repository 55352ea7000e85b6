#include "labels/zpl/canvas.h"

#include <QFile>
#include <QFontDatabase>

#include <mutex>

namespace zpl {

QTransform placement(Rotation r, double x, double y, double w, double h, bool typeset, double baseline) {
    // Each transform maps the upright field (x right, y down) so that its anchor lands on (x, y).
    switch (r) {
    case Rotation::N:
        return typeset ? QTransform(1, 0, 0, 1, x, y - baseline) : QTransform(1, 0, 0, 1, x, y);
    case Rotation::R:  // field x runs down the label, field y runs to the left
        return typeset ? QTransform(0, 1, -1, 0, x + baseline, y) : QTransform(0, 1, -1, 0, x + h, y);
    case Rotation::I:
        return typeset ? QTransform(-1, 0, 0, -1, x, y + baseline) : QTransform(-1, 0, 0, -1, x + w, y + h);
    case Rotation::B:  // field x runs up the label, field y runs to the right
        return typeset ? QTransform(0, -1, 1, 0, x - baseline, y) : QTransform(0, -1, 1, 0, x, y + w);
    }
    return {};
}

Canvas::Canvas(int width, int height) : image_(width, height, QImage::Format_RGB32) {
    image_.fill(Qt::white);
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, false);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

Canvas::~Canvas() {
    layerPainter_.reset();
    if (painter_.isActive()) painter_.end();
}

QPainter& Canvas::beginField(const QTransform& t, bool reverse, const QRectF& bounds) {
    reverse_ = reverse;
    if (!reverse) {
        painter_.setTransform(t);
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(Qt::black);
        return painter_;
    }
    layerRect_ = t.mapRect(bounds).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(image_.rect());
    if (layerRect_.isEmpty()) layerRect_ = QRect(0, 0, 1, 1);
    layer_ = QImage(layerRect_.size(), QImage::Format_ARGB32_Premultiplied);
    layer_.fill(Qt::transparent);
    layerPainter_ = std::make_unique<QPainter>(&layer_);
    layerPainter_->setRenderHint(QPainter::Antialiasing, false);
    layerPainter_->setRenderHint(QPainter::TextAntialiasing, false);
    layerPainter_->setTransform(t * QTransform::fromTranslate(-layerRect_.x(), -layerRect_.y()));
    layerPainter_->setPen(Qt::NoPen);
    layerPainter_->setBrush(Qt::white);
    return *layerPainter_;
}

void Canvas::endField() {
    if (!reverse_) return;
    layerPainter_.reset();
    // White ink XOR paper flips the dot; transparent leaves it.
    painter_.resetTransform();
    painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_.drawImage(layerRect_.topLeft(), layer_);
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    layer_ = QImage();
    reverse_ = false;
}

QImage Canvas::take(bool upsideDown) {
    if (painter_.isActive()) painter_.end();
    QImage out = std::move(image_);
    if (upsideDown) out = out.transformed(QTransform().rotate(180));
    return out;
}

namespace {

QString loadFace(const char* path, QString& missing) {
    const QString file = QString::fromLatin1(path);
    if (QFile::exists(file)) {
        const int id = QFontDatabase::addApplicationFont(file);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) return families.first();
    }
    missing += (missing.isEmpty() ? QString() : QStringLiteral(", ")) + file;
    return QString();
}

}  // namespace

const Faces& faces() {
    static Faces f;
    static std::once_flag once;
    std::call_once(once, [] {
        // Liberation Sans Narrow Bold: a condensed sans face close to the printers' scalable font.
        f.scalable = loadFace("/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf", f.missing);
        f.fixed = loadFace("/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf", f.missing);
        if (f.scalable.isEmpty()) f.scalable = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        if (f.fixed.isEmpty()) f.fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    });
    return f;
}

QFont makeFont(const QString& family, int pixelSize) {
    QFont font(family);
    font.setPixelSize(std::max(1, pixelSize));
    font.setBold(true);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

}  // namespace zpl
