#include "ui/framework/C_Form5.h"

#include "platform/app/application.h"
#include "ui/framework/idioma.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

void setCaptionColour(QWidget* w, const QColor& colour) {
    // Active and inactive windows only: a disabled control keeps the style's grey and looks disabled.
    QPalette pal = w->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
            pal.setColor(group, role, colour);
        }
    }
    w->setPalette(pal);
}

void centerOnScreen(QWidget* w) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize frame = w->frameGeometry().size();
    w->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

namespace {

void paintWhite(QWidget* w) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

}  // namespace

TF_Global_Form5::TF_Global_Form5(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Global_Form5"));
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setLocale(LocaleDoIdioma());  // calendars name months and days in the session's language
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    setFont(f);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel_ToolBar = new QWidget(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    Panel_ToolBar->setFixedHeight(37);
    paintWhite(Panel_ToolBar);
    auto* bar = new QVBoxLayout(Panel_ToolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);

    Panel_TopToolBar = new QWidget(Panel_ToolBar);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    Panel_TopToolBar->setFixedHeight(5);
    paintWhite(Panel_TopToolBar);
    bar->addWidget(Panel_TopToolBar);

    ToolBar1 = new QToolBar(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setFixedHeight(37 - 5 - 3);  // what the spacer above and the bevel below leave
    paintWhite(ToolBar1);
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: white; border: 0px; }"));
    bar->addWidget(ToolBar1);

    Panel_Separator_1 = new QWidget(ToolBar1);
    Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setFixedWidth(1);
    paintWhite(Panel_Separator_1);
    ToolBar1->addWidget(Panel_Separator_1);

    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    Bevel_Panel->setFixedHeight(3);
    bar->addWidget(Bevel_Panel);

    outer->addWidget(Panel_ToolBar);

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    client_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    clientLayout_ = new QVBoxLayout(client_);
    clientLayout_->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(client_, 1);
}

TF_Global_Form5::~TF_Global_Form5() = default;

void TF_Global_Form5::showEvent(QShowEvent* event) {
    if (!centred_) {
        centred_ = true;
        centerOnScreen(this);
    }
    QDialog::showEvent(event);
}

void TF_Global_Form5::addToolBarDivider() {
    ToolBar1->addSeparator();
}

QToolButton* TF_Global_Form5::addToolBarButton(const QString& objectName, const QString& caption,
                                               const QString& hint) {
    auto* b = new QToolButton(ToolBar1);
    b->setObjectName(objectName);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);  // a speed button: never in the tab order, a click leaves the focus alone
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setFixedHeight(26);
    b->setMinimumWidth(70);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    setCaptionColour(b, QColor(0, 0, 128));
    ToolBar1->addWidget(b);
    return b;
}

TF_Single_Form5::TF_Single_Form5(QWidget* parent) : TF_Global_Form5(parent) {
    setObjectName(QStringLiteral("F_Single_Form5"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    B_Sair = addToolBarButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"));
    B_Sair->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = new QAction(QStringLiteral("&Sair"), this);
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    Sair1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    PopupMenu3->addAction(Sair1);
    addAction(Sair1);  // the shortcut works while the menu is closed

    app::connectGuarded(B_Sair, &QToolButton::clicked, this, [this] { B_SairClick(); });
    app::connectGuarded(Sair1, &QAction::triggered, this, [this] { Sair1Click(); });

    // Key preview: the form sees every key typed in its controls before they do.
    qApp->installEventFilter(this);

    FormCreate();
}

TF_Single_Form5::~TF_Single_Form5() = default;

void TF_Single_Form5::FormCreate() {
    QCoreApplication::processEvents();
}

void TF_Single_Form5::B_SairClick() {
    close();
}

void TF_Single_Form5::Sair1Click() {
    // Not B_Sair->click(): that does nothing while the button is disabled.
    B_SairClick();
}

bool TF_Single_Form5::FormKeyPress(QWidget* focused, QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
        return false;
    }
    // Grids marked as DevExpress-style and multi-line memos take Enter themselves.
    if (focused->property("cxGridSite").toBool() || qobject_cast<QPlainTextEdit*>(focused) ||
        qobject_cast<QTextEdit*>(focused)) {
        return false;
    }
    if (auto* grid = qobject_cast<QTableView*>(focused)) {
        QAbstractItemModel* model = grid->model();
        const int columns = model ? model->columnCount() : 0;
        if (columns > 0) {
            QModelIndex current = grid->currentIndex();
            const int row = current.isValid() ? current.row() : 0;
            int column = current.isValid() ? current.column() : -1;
            for (int step = 0; step < columns; ++step) {
                column = (column + 1) % columns;
                if (!grid->isColumnHidden(column)) {
                    break;
                }
            }
            if (row < model->rowCount()) {
                grid->setCurrentIndex(model->index(row, column));
            }
        }
        return false;
    }
    focusNextPrevChild(true);
    return true;
}

bool TF_Single_Form5::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    auto* w = static_cast<QWidget*>(watched);
    // Only the first delivery (to the focused control) counts, not the propagation to its parents.
    if (w->window() != this || w != focusWidget()) {
        return false;
    }
    bool swallow = false;
    auto* key = static_cast<QKeyEvent*>(event);
    app::guarded([&] { swallow = FormKeyPress(w, key); });
    return swallow;
}

void TF_Single_Form5::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Esc that a control let through: the same exit as the shortcut, never QDialog's reject().
        app::guarded([this] { Sair1Click(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

void TF_Single_Form5::contextMenuEvent(QContextMenuEvent* event) {
    PopupMenu3->popup(event->globalPos());
}

}  // namespace ui
