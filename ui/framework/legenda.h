#pragma once
// A caption that never moves the controls around it: it takes the room its layout gives it, whatever
// its text, and a text longer than that room ends in "..." with the whole text in its tooltip.
// text() is always the whole text.
//
// Thread contract: main thread only.

#include <QLabel>

namespace ui {

class TLegenda : public QLabel {
    Q_OBJECT
public:
    explicit TLegenda(const QString& text = QString(), QWidget* parent = nullptr);

    // The text does not fit: it is shown cut, and its tooltip is the whole text.
    bool cortada() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace ui
