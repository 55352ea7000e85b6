#pragma once
// Controls of the screens beyond Qt's own.
//
// Thread contract: main thread only.

#include <QDateEdit>
#include <QLabel>

namespace ui {

// A caption that never moves the controls around it: it takes the room its layout gives it, whatever
// its text, and a text longer than that room ends in "..." with the whole text in its tooltip.
// text() is always the whole text.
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

// A date edit that Tab leaves, as any other control (Qt's walks its day, month and year first):
// within the date, typing moves on when a part is full, and the arrow keys move between the parts.
class TDataEdit : public QDateEdit {
    Q_OBJECT
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override;
};

}  // namespace ui
