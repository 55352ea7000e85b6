// The base form with real widgets and real key events: Enter navigation, Esc through Sair1, the
// exit button and the close box.

#include "platform/app/application.h"
#include "platform/core/exceptions.h"
#include "testing/helpers.h"
#include "ui/framework/C_Form5.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A screen as feature screens build them: two edits, a data grid, a memo and a DevExpress-style grid.
class TelaTeste : public ui::TF_Single_Form5 {
public:
    // The controls go into clientLayout in the order Ed1, Ed2, DBGrid1, Memo1, cxGrid1, which is
    // the focus order the Enter and Shift+Tab cases depend on.
    TelaTeste() {
        setWindowTitle(QStringLiteral("Tela de teste"));
        Ed1 = new QLineEdit(clientArea());
        Ed1->setObjectName(QStringLiteral("Ed1"));
        Ed2 = new QLineEdit(clientArea());
        Ed2->setObjectName(QStringLiteral("Ed2"));
        // One 3 by 3 model shared by both grids; the wrap case relies on column 2 being the last
        // column.
        model = new QStandardItemModel(3, 3, this);
        DBGrid1 = new QTableView(clientArea());
        DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
        DBGrid1->setModel(model);
        Memo1 = new QPlainTextEdit(clientArea());
        Memo1->setObjectName(QStringLiteral("Memo1"));
        cxGrid1 = new QTableView(clientArea());
        cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
        // This property is the only difference between DBGrid1 and cxGrid1, and the tests expect
        // different Enter handling for them.
        cxGrid1->setProperty("cxGridSite", true);
        cxGrid1->setModel(model);
        for (QWidget* w : {static_cast<QWidget*>(Ed1), static_cast<QWidget*>(Ed2),
                           static_cast<QWidget*>(DBGrid1), static_cast<QWidget*>(Memo1),
                           static_cast<QWidget*>(cxGrid1)}) {
            clientLayout()->addWidget(w);
        }
        resize(500, 600);
    }

    // Counts every exit request. sairLanca makes it throw, to check where the exception goes;
    // sairFecha false skips the base class and keeps the form open.
    void B_SairClick() override {
        ++sairCount;
        if (sairLanca) {
            throw rtl::Exception(QStringLiteral("falha ao sair"));
        }
        if (sairFecha) {
            TF_Single_Form5::B_SairClick();
        }
    }

    QLineEdit* Ed1;
    QLineEdit* Ed2;
    QStandardItemModel* model;
    QTableView* DBGrid1;
    QPlainTextEdit* Memo1;
    QTableView* cxGrid1;
    int sairCount = 0;
    bool sairFecha = true;
    bool sairLanca = false;
};

class Form5Test : public ::testing::Test {
protected:
    void SetUp() override {
        // Records the what() text of each exception the application handler receives.
        app.setExceptionHandler([this](const std::exception& e) { handled << QString::fromUtf8(e.what()); });
        form = std::make_unique<TelaTeste>();
        form->show();
        form->activateWindow();
        // Key events go to the active window, so each test waits until the form is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void focar(QWidget* w) {
        w->setFocus();
        // Waits until the widget really has the focus before any key is sent.
        ASSERT_TRUE(ztest::waitUntil([w] { return w->hasFocus(); }));
    }

    app::Application app;
    QStringList handled;
    std::unique_ptr<TelaTeste> form;
};

TEST_F(Form5Test, ControlsCarryTheirNamesCaptionsAndShortcut) {
    EXPECT_NE(ztest::find(form.get(), "Panel_ToolBar"), nullptr);
    EXPECT_NE(ztest::find(form.get(), "Panel_TopToolBar"), nullptr);
    EXPECT_NE(ztest::find<QToolBar>(form.get(), "ToolBar1"), nullptr);
    EXPECT_NE(ztest::find(form.get(), "Panel_Separator_1"), nullptr);
    EXPECT_NE(ztest::find(form.get(), "Bevel_Panel"), nullptr);
    auto* sair = ztest::find<QToolButton>(form.get(), "B_Sair");
    ASSERT_NE(sair, nullptr);
    EXPECT_EQ(sair->text(), QStringLiteral("&Sair"));
    EXPECT_EQ(sair->toolTip(), QStringLiteral("Fechar a tela"));
    auto* sair1 = form->findChild<QAction*>(QStringLiteral("Sair1"));
    ASSERT_NE(sair1, nullptr);
    EXPECT_EQ(sair1->text(), QStringLiteral("&Sair"));
    EXPECT_EQ(sair1->shortcut(), QKeySequence(Qt::Key_Escape));
    ASSERT_NE(form->findChild<QMenu*>(QStringLiteral("PopupMenu3")), nullptr);
    EXPECT_TRUE(form->PopupMenu3->actions().contains(sair1));
    // A bare TF_Global_Form5 carries the placeholder title.
    EXPECT_EQ(ui::TF_Global_Form5().windowTitle(), QStringLiteral("<Inserir um Título>"));
}

TEST_F(Form5Test, TheToolBarStripAndItsSpeedButtons) {
    // The strip is 37 pixels tall, with a 5 pixel top band; the 3 pixel bevel at y = 34 ends
    // exactly at its bottom.
    EXPECT_EQ(form->Panel_ToolBar->geometry(), QRect(0, 0, form->width(), 37));
    EXPECT_EQ(form->Panel_TopToolBar->geometry(), QRect(0, 0, form->width(), 5));
    EXPECT_EQ(form->Bevel_Panel->geometry(), QRect(0, 34, form->width(), 3));
    EXPECT_EQ(form->B_Sair->size(), QSize(70, 26));
    // Speed buttons never take the focus: Shift+Tab on the first control wraps to the last one.
    focar(form->Ed1);
    // Backtab from the first control would land on B_Sair if it took the focus; landing on cxGrid1
    // shows the chain skips it and wraps.
    QTest::keyClick(form->Ed1, Qt::Key_Backtab);
    EXPECT_TRUE(form->cxGrid1->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
    // Clicking one leaves the focus where it was.
    focar(form->Ed2);
    // Keeps the form open so the focus can still be checked after the click.
    form->sairFecha = false;
    QTest::mouseClick(form->B_Sair, Qt::LeftButton);
    EXPECT_EQ(form->sairCount, 1);
    EXPECT_TRUE(form->Ed2->hasFocus());
}

TEST_F(Form5Test, EnterInAnEditMovesToTheNextControlAndTypesNothing) {
    focar(form->Ed1);
    QSignalSpy returnPressed(form->Ed1, &QLineEdit::returnPressed);
    QTest::keyClick(form->Ed1, Qt::Key_Return);
    EXPECT_TRUE(form->Ed2->hasFocus());
    // A count of 0 shows the edit never saw the key as Return.
    EXPECT_EQ(returnPressed.count(), 0);
    EXPECT_TRUE(form->Ed1->text().isEmpty());
    // The keypad's Enter is the same character.
    QTest::keyClick(form->Ed2, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(form->DBGrid1->hasFocus());
    // Other keys reach the edit unchanged.
    focar(form->Ed1);
    QTest::keyClicks(form->Ed1, QStringLiteral("ab"));
    EXPECT_EQ(form->Ed1->text(), QStringLiteral("ab"));
    EXPECT_TRUE(form->Ed1->hasFocus());
}

TEST_F(Form5Test, EnterInADataGridMovesTheColumnRightAndWraps) {
    struct Case {
        int row, column, expectedColumn;
    };
    // From column 0 Enter goes to 1 and from 1 to 2; from the last column, 2, it wraps to 0 in the
    // same row.
    const Case cases[] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 0}};
    focar(form->DBGrid1);
    QSignalSpy activated(form->DBGrid1, &QAbstractItemView::activated);
    int expectedActivations = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        form->DBGrid1->setCurrentIndex(form->model->index(c.row, c.column));
        QTest::keyClick(form->DBGrid1, Qt::Key_Return);
        EXPECT_EQ(form->DBGrid1->currentIndex().row(), c.row);
        EXPECT_EQ(form->DBGrid1->currentIndex().column(), c.expectedColumn);
        EXPECT_TRUE(form->DBGrid1->hasFocus());
        // The key is not swallowed: the grid itself still sees Enter.
        EXPECT_EQ(activated.count(), ++expectedActivations);
    }
    // A hidden column is skipped.
    form->DBGrid1->setColumnHidden(1, true);
    form->DBGrid1->setCurrentIndex(form->model->index(0, 0));
    QTest::keyClick(form->DBGrid1, Qt::Key_Return);
    // From column 0 with column 1 hidden, Enter moves to column 2.
    EXPECT_EQ(form->DBGrid1->currentIndex().column(), 2);
}

TEST_F(Form5Test, MemosAndDevExpressGridsGetEnterUnchanged) {
    focar(form->Memo1);
    QTest::keyClicks(form->Memo1, QStringLiteral("a"));
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    QTest::keyClicks(form->Memo1, QStringLiteral("b"));
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_TRUE(form->Memo1->hasFocus());

    focar(form->cxGrid1);
    form->cxGrid1->setCurrentIndex(form->model->index(1, 2));
    QSignalSpy activated(form->cxGrid1, &QAbstractItemView::activated);
    QTest::keyClick(form->cxGrid1, Qt::Key_Return);
    // Unlike DBGrid1, cxGrid1 keeps its column, and the grid still receives Enter once.
    EXPECT_EQ(form->cxGrid1->currentIndex().column(), 2);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_TRUE(form->cxGrid1->hasFocus());
}

// Both passes use the same form; the second shows it again because the first Esc hid it. sairCount
// rises by one each time, so Esc reaches B_SairClick whether or not B_Sair is enabled.
TEST_F(Form5Test, EscClosesWithTheExitButtonEnabledOrDisabled) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "B_Sair enabled" : "B_Sair disabled");
        form->B_Sair->setEnabled(enabled);
        if (!form->isVisible()) {
            form->show();
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        }
        focar(form->Ed1);
        const int before = form->sairCount;
        QTest::keyClick(form->Ed1, Qt::Key_Escape);
        EXPECT_EQ(form->sairCount, before + 1);
        EXPECT_FALSE(form->isVisible());
    }
}

// Esc still calls B_SairClick once with B_Sair disabled, and the memo gets no character from the
// key.
TEST_F(Form5Test, EscRunsTheScreensExitActionEvenWhenItKeepsTheFormOpen) {
    form->sairFecha = false;
    form->B_Sair->setEnabled(false);
    focar(form->Memo1);
    QTest::keyClick(form->Memo1, Qt::Key_Escape);
    EXPECT_EQ(form->sairCount, 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
}

TEST_F(Form5Test, TheExitButtonAndTheCloseBoxClose) {
    QTest::mouseClick(form->B_Sair, Qt::LeftButton);
    EXPECT_EQ(form->sairCount, 1);
    EXPECT_FALSE(form->isVisible());

    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The close box is present, so the user can close the form from the frame as well.
    EXPECT_TRUE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(form->close());  // what the window manager's close box asks
    EXPECT_FALSE(form->isVisible());
}

// Esc and the click both throw from B_SairClick; each text reaches the handler once, and the form
// stays open because the base close never ran.
TEST_F(Form5Test, AFailingExitActionReachesTheHandlerNotQt) {
    form->sairLanca = true;
    focar(form->Ed1);
    QTest::keyClick(form->Ed1, Qt::Key_Escape);
    QTest::mouseClick(form->B_Sair, Qt::LeftButton);
    EXPECT_EQ(handled, QStringList({QStringLiteral("falha ao sair"), QStringLiteral("falha ao sair")}));
    EXPECT_TRUE(form->isVisible());
}

}  // namespace
