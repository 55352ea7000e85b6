#pragma once
// Base forms of the feature screens: TF_Global_Form5 (toolbar strip, no behaviour of its own) and
// TF_Single_Form5 (exit button, Esc through the pop-up menu, Enter navigation).
// Thread contract: main thread only.

#include <QDialog>

class QAction;
class QColor;
class QFrame;
class QMenu;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace ui {

// Centres a top-level window on its screen.
void centerOnScreen(QWidget* w);

// The colour of a control's caption or text while it can be used; disabled, it greys as any control.
void setCaptionColour(QWidget* w, const QColor& colour);

class TF_Global_Form5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);
    ~TF_Global_Form5() override;

    QWidget* Panel_ToolBar = nullptr;
    QWidget* Panel_TopToolBar = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QWidget* Panel_Separator_1 = nullptr;
    QFrame* Bevel_Panel = nullptr;

    // The area below the toolbar where a screen puts its controls (empty layout of its own).
    QWidget* clientArea() const { return client_; }
    QVBoxLayout* clientLayout() const { return clientLayout_; }

    // Toolbar helpers for screens: a divider, then flat buttons 26 high and at least 70 wide, the
    // glyph beside the text (26 pixels leave no room for it above).
    void addToolBarDivider();
    QToolButton* addToolBarButton(const QString& objectName, const QString& caption, const QString& hint);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool centred_ = false;
    QWidget* client_ = nullptr;
    QVBoxLayout* clientLayout_ = nullptr;
};

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);
    ~TF_Single_Form5() override;

    QToolButton* B_Sair = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QAction* Sair1 = nullptr;

    // Click action of B_Sair (closes the form). Screens that want another exit action override
    // this instead of connecting to the button: Esc (Sair1) runs it too, even with B_Sair disabled.
    virtual void B_SairClick();
    void Sair1Click();

protected:
    void FormCreate();
    // Enter navigation; returns true when the key is swallowed.
    bool FormKeyPress(QWidget* focused, QKeyEvent* key);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace ui
