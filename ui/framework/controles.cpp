#include "ui/framework/controles.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace ui {

TLegenda::TLegenda(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

bool TLegenda::cortada() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

QSize TLegenda::sizeHint() const { return {0, QLabel::sizeHint().height()}; }

QSize TLegenda::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TLegenda::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

bool TLegenda::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        if (cortada()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this, rect());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QLabel::event(event);
}

bool TDataEdit::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

}  // namespace ui
