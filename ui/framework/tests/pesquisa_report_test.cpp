// The multi-select lookup TF_PesquisaGlobal5Report on the real engine.

#include "ui/framework/C_PesquisaGlobal5Report.h"
#include "ui/framework/query_model.h"
#include "ui/framework/tests/lookup_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QStyledItemDelegate>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace lookuptest;
using ui::TF_PesquisaGlobal5Report;

namespace {

// Each SetUp calls this, so the shared lookup database is reached before the dialog runs a
// statement.
LookupDb& database() { return sharedDb(); }

// One dialog serves every test in this file and is never deleted. Text typed into its search box
// stays there for the next Open, which is why SetUp clears it.
TF_PesquisaGlobal5Report& dialog() {
    static auto* d = new TF_PesquisaGlobal5Report;
    return *d;
}

// kMulti puts the constant column SEL in front of the real fields. kW and kO are marker lines; the
// dialog writes its WHERE entry between them in the statement it builds.
const QString kMulti = QStringLiteral("SELECT 0 SEL, COD, NOME, ATIVO FROM MATERIAL");
const QString kSingle = QStringLiteral("SELECT COD, NOME, ATIVO FROM MATERIAL");
const QString kW = QStringLiteral("/* Clausula WHERE */");
const QString kO = QStringLiteral("/* Clausula ORDER BY */");

class MultiSelectLookup : public ::testing::Test {
protected:
    void SetUp() override {
        database();
        Failures::instance().messages.clear();
        TF_PesquisaGlobal5Report& d = dialog();
        // Clearing the box and choosing the upper-case option restore the state each test expects
        // on entry, since the shared dialog keeps both from the previous test.
        d.Word_Search->clear();
        d.RadioMaiuscula->setChecked(true);
    }
    // The steps run once the modal window shows. drive is always called before Open, and its steps
    // must end the wait with OK, Enter, Escape or a double click.
    static void drive(std::function<void()> driver) {
        ztest::whenModalShown([driver = std::move(driver)](QWidget* w) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            driver();
            // A dialog the steps should have closed must not hang the run.
            if (w->isVisible()) {
                ADD_FAILURE() << "the lookup is still open after its steps";
                // Rejecting the leftover dialog ends its modal wait, so Open returns and the run
                // continues.
                static_cast<QDialog*>(w)->reject();
            }
        });
    }
    // Open resets parametrosPesquisa afterwards, as the tests check, so these two settings are
    // written again before each Open that needs them.
    static void multi(const QString& sql = kMulti) {
        dialog().parametrosPesquisa.Sql = sql;
        dialog().parametrosPesquisa.utilizaMultiplasSelecao = true;
    }
    static QTableView* grid() { return dialog().cxGrid1DBTableView1; }
    // A row counts as ticked when the tick column's check-state role reads Qt::Checked.
    static bool ticked(int row) {
        return grid()->model()->index(row, TF_PesquisaGlobal5Report::grdColunSelecionado).data(Qt::CheckStateRole).toInt() ==
               Qt::Checked;
    }
    // A null result is turned into "<nil>", so a comparison can tell a cancelled lookup apart from
    // an empty list.
    static QStringList list(const std::unique_ptr<QStringList>& l) { return l ? *l : QStringList{QStringLiteral("<nil>")}; }
};

TEST_F(MultiSelectLookup, TicksCollectTheResultFieldOfTickedRows) {
    TF_PesquisaGlobal5Report& d = dialog();
    multi();
    QStringList entries, fields;
    QString field, op;
    int rows = -1;
    bool ativoShown = false, multiPanelShown = false;
    drive([&] {
        entries = d.Query.sql();
        for (int i = 0; i < d.ComboBox1->count(); ++i) {
            fields << d.ComboBox1->itemText(i);
        }
        field = d.ComboBox1->currentText();
        op = d.ComboBox2->currentText();
        rows = visibleRows(grid());
        ativoShown = d.pnlAtivo->isVisible() && d.chkAtivos->isVisible() && d.chkAtivos->isChecked();
        multiPanelShown = d.pnlMultiplasSelecao->isVisible();
        // Rows 0 and 2 are ticked; row 1 is ticked and then unticked, so only two rows count at
        // OK.
        clickCell(grid(), 0, TF_PesquisaGlobal5Report::grdColunSelecionado);
        clickCell(grid(), 2, TF_PesquisaGlobal5Report::grdColunSelecionado);
        clickCell(grid(), 1, TF_PesquisaGlobal5Report::grdColunSelecionado);
        clickCell(grid(), 1, TF_PesquisaGlobal5Report::grdColunSelecionado);  // unticked again
        QTest::mouseClick(d.B_OK, Qt::LeftButton);
    });
    const auto result = d.Open();
    // The caller's statement is wrapped as subquery T. The default search on NOME with "Contendo"
    // and no text gives a literal '%%' pattern, and the active-only box adds " AND ATIVO = 1 " as
    // the last entry.
    EXPECT_EQ(entries, (QStringList{"SELECT T.*  FROM (", kMulti, ") T ", kW, "WHERE Upper(\"NOME\") LIKE '%%' ", kO,
                                    " AND ATIVO = 1 "}));
    // SEL and ATIVO are left out of the searchable fields, leaving COD and NOME.
    EXPECT_EQ(fields, (QStringList{"COD", "NOME"}));
    EXPECT_EQ(field, QStringLiteral("NOME"));
    EXPECT_EQ(op, QStringLiteral("Contendo"));
    EXPECT_EQ(rows, 3);  // active rows with a name: 1, 2, 3
    EXPECT_TRUE(ativoShown);
    EXPECT_TRUE(multiPanelShown);
    // ResultField keeps its default of 1, so each ticked row contributes its COD, in row order.
    EXPECT_EQ(list(result), (QStringList{"1", "3"}));
    EXPECT_EQ(d.parametrosPesquisa.Sql, QString()) << "parameters back to their defaults";
    EXPECT_FALSE(d.parametrosPesquisa.utilizaMultiplasSelecao);
    EXPECT_TRUE(Failures::instance().messages.isEmpty()) << Failures::instance().messages.join('\n').toStdString();
}

TEST_F(MultiSelectLookup, NoTickGivesAnEmptyListAndOneRowGivesAllItsFields) {
    TF_PesquisaGlobal5Report& d = dialog();
    multi();
    // Return with nothing ticked accepts with an empty list, not a null one.
    drive([&] { pressKey(grid(), Qt::Key_Return); });
    const auto none = d.Open();
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isEmpty());

    multi();
    drive([&] {
        typeText(d.Word_Search, QStringLiteral("porca"));
        pressKey(d.Word_Search, Qt::Key_Return);  // one row: accepted at once
    });
    // A single matching row is accepted at once, and the result then holds every field of that
    // row, SEL and ATIVO included.
    EXPECT_EQ(list(d.Open()), (QStringList{"0", "2", "Porca", "1"}));
    // Entry 4 is the WHERE line. With the upper-case option, the typed "porca" appears in the text
    // as the literal '%PORCA%'.
    EXPECT_EQ(d.Query.sql().value(4), QStringLiteral("WHERE Upper(\"NOME\") LIKE '%PORCA%' "));

    // The text stays for the next use and the show step applies it: one row then does not close
    // the dialog, which only starts waiting for the user after the show step.
    multi();
    QApplication::processEvents();  // what the previous lookup's keys left, as between two user actions
    bool openAfterShow = false;
    bool textSelected = false;
    int rowsAfterShow = -1;
    drive([&] {
        openAfterShow = d.isVisible();
        textSelected = d.focusWidget() == d.Word_Search && d.Word_Search->selectedText() == QStringLiteral("porca");
        rowsAfterShow = visibleRows(grid());
        pressKey(grid(), Qt::Key_Escape);
    });
    EXPECT_EQ(d.Open(), nullptr);
    EXPECT_TRUE(openAfterShow);
    EXPECT_TRUE(textSelected) << "the show step focuses the search box with its text selected";
    EXPECT_EQ(rowsAfterShow, 1);
}

TEST_F(MultiSelectLookup, DoubleClickAddsTheClickedRow) {
    TF_PesquisaGlobal5Report& d = dialog();
    multi();
    drive([&] {
        clickCell(grid(), 0, TF_PesquisaGlobal5Report::grdColunSelecionado);
        // A double click also ticks the clicked row and accepts, so rows 0 and 2 give codes 1 and
        // 3.
        doubleClickCell(grid(), 2, 2);
    });
    EXPECT_EQ(list(d.Open()), (QStringList{"1", "3"}));
}

TEST_F(MultiSelectLookup, SelectAllClearAllInvert) {
    TF_PesquisaGlobal5Report& d = dialog();
    multi();
    QList<QList<bool>> states;
    int currentAfter = -1;
    bool failedOnEmpty = true;
    auto snapshot = [&] {
        QList<bool> s;
        for (int r = 0; r < visibleRows(grid()); ++r) {
            s << ticked(r);
        }
        states << s;
    };
    drive([&] {
        // Down makes row 1 current before the buttons run, so the test can check that select all,
        // clear all and invert leave the current row where it was.
        QTest::keyClick(grid(), Qt::Key_Down);
        QTest::mouseClick(d.b_SelecionarTodos, Qt::LeftButton);
        snapshot();
        QTest::mouseClick(d.b_DesmarcarTodos, Qt::LeftButton);
        snapshot();
        // Row 2 is ticked alone and Up moves the current row back to 1; invert then yields true,
        // true, false.
        clickCell(grid(), 2, TF_PesquisaGlobal5Report::grdColunSelecionado);
        QTest::keyClick(grid(), Qt::Key_Up);
        QTest::mouseClick(d.b_InverterSelecao, Qt::LeftButton);
        snapshot();
        currentAfter = currentRow(grid());
        // The "zzz" search leaves an empty grid, on which select all and invert must run without
        // reaching the failure handler.
        typeText(d.Word_Search, QStringLiteral("zzz"));
        pressKey(d.Word_Search, Qt::Key_Return);
        QTest::mouseClick(d.b_SelecionarTodos, Qt::LeftButton);
        QTest::mouseClick(d.b_InverterSelecao, Qt::LeftButton);
        failedOnEmpty = !Failures::instance().messages.isEmpty();
        // The empty search brings the three rows back. The expected codes 1 and 3, after ticking
        // row 1 and inverting, hold only if the new search started with no ticks.
        typeText(d.Word_Search, QString());
        pressKey(d.Word_Search, Qt::Key_Return);
        clickCell(grid(), 1, TF_PesquisaGlobal5Report::grdColunSelecionado);
        QTest::mouseClick(d.b_InverterSelecao, Qt::LeftButton);
        QTest::mouseClick(d.B_OK, Qt::LeftButton);
    });
    const auto result = d.Open();
    ASSERT_EQ(states.size(), 3);
    EXPECT_EQ(states[0], (QList<bool>{true, true, true}));
    EXPECT_EQ(states[1], (QList<bool>{false, false, false}));
    EXPECT_EQ(states[2], (QList<bool>{true, true, false}));
    EXPECT_EQ(currentAfter, 1) << "the current row is kept";
    EXPECT_FALSE(failedOnEmpty);
    EXPECT_EQ(list(result), (QStringList{"1", "3"}));
}

TEST_F(MultiSelectLookup, ActiveFlagBoxesFilterAndPaint) {
    TF_PesquisaGlobal5Report& d = dialog();
    // This is single selection on a statement with ATIVO. The active box starts ticked, and each
    // click on a box runs the search again.
    d.parametrosPesquisa.Sql = kSingle;
    QStringList lastEntries;
    int bothRows = -1, inactiveRows = -1, rowsAfterMessage = -1;
    QList<QColor> colours;
    std::shared_ptr<ztest::SeenMessage> box;
    QPalette pal;
    drive([&] {
        // Ticking the inactive box as well drops the active condition, so the last entry is empty
        // and all five rows show. Inactive rows are painted red and active rows black.
        QTest::mouseClick(d.chkInativos, Qt::LeftButton);  // both ticked
        lastEntries << d.Query.sql().constLast();
        bothRows = visibleRows(grid());
        for (int r = 0; r < bothRows; ++r) {
            colours << grid()->model()->index(r, 1).data(Qt::ForegroundRole).value<QColor>();
        }
        // Unticking the active box leaves inactive only, giving " AND ATIVO = 0 " and two rows.
        QTest::mouseClick(d.chkAtivos, Qt::LeftButton);  // inactive only
        lastEntries << d.Query.sql().constLast();
        inactiveRows = visibleRows(grid());
        // The box is answered before the click. Unticking the last box raises this message, and
        // the search is not run again, so the two rows stay.
        box = ztest::answerMessageBox(QMessageBox::Ok);
        QTest::mouseClick(d.chkInativos, Qt::LeftButton);  // neither
        rowsAfterMessage = visibleRows(grid());
        pal = grid()->palette();
        pressKey(grid(), Qt::Key_Escape);
    });
    EXPECT_EQ(d.Open(), nullptr);
    EXPECT_EQ(lastEntries, (QStringList{QString(), " AND ATIVO = 0 "}));
    EXPECT_EQ(bothRows, 5);
    EXPECT_EQ(colours, (QList<QColor>{Qt::black, Qt::black, Qt::black, Qt::red, Qt::red}));  // 1, 2, 3, 4, 6
    EXPECT_EQ(inactiveRows, 2);
    ASSERT_TRUE(box && box->shown);
    EXPECT_EQ(box->text, QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
    EXPECT_EQ(rowsAfterMessage, 2) << "the rows stay as they were";
    // The grid's highlight colours are checked in both the active and the inactive palette groups.
    EXPECT_EQ(pal.color(QPalette::Active, QPalette::Highlight), QColor(10, 36, 106));
    EXPECT_EQ(pal.color(QPalette::Inactive, QPalette::HighlightedText), QColor(Qt::white));

    // The next show starts from "active only" again, and hidden boxes keep that state.
    d.parametrosPesquisa.Sql = kSingle;
    // The previous Open reset the parameters, so Sql is set again. With the boxes hidden the panel
    // still shows, and the filter keeps its active-only start, giving three rows.
    d.parametrosPesquisa.EscondeCheckAtivoInativo = true;
    bool boxesHidden = false;
    int rows = -1;
    QColor noFlagColour;
    drive([&] {
        boxesHidden = d.pnlAtivo->isVisible() && !d.chkAtivos->isVisible() && !d.chkInativos->isVisible();
        rows = visibleRows(grid());
        pressKey(grid(), Qt::Key_Escape);
    });
    EXPECT_EQ(d.Open(), nullptr);
    EXPECT_TRUE(boxesHidden);
    EXPECT_EQ(rows, 3);

    // Without an active flag nothing is red.
    d.parametrosPesquisa.Sql = QStringLiteral("SELECT COD, NOME FROM MATERIAL");
    drive([&] {
        EXPECT_EQ(visibleRows(grid()), 5);
        // With no ATIVO column, row 3, painted red in the first run, now reads black.
        noFlagColour = grid()->model()->index(3, 1).data(Qt::ForegroundRole).value<QColor>();
        pressKey(grid(), Qt::Key_Escape);
    });
    EXPECT_EQ(d.Open(), nullptr);
    EXPECT_EQ(noFlagColour, QColor(Qt::black));
}

TEST_F(MultiSelectLookup, ActiveFlagGuessAndLowerCaseName) {
    TF_PesquisaGlobal5Report& d = dialog();
    // "ATIVO" only inside another name: the filter is turned on and the search fails.
    d.parametrosPesquisa.Sql = QStringLiteral("SELECT COD, NOME, 0 INATIVO FROM MATERIAL");
    bool open = false;
    int rowsShown = -1;
    drive([&] {
        open = d.isVisible();
        // The model's own row count is read, so rows merely hidden from the view would still be
        // counted.
        rowsShown = grid()->model()->rowCount();
        pressKey(grid(), Qt::Key_Escape);
    });
    EXPECT_EQ(d.Open(), nullptr);
    EXPECT_TRUE(open);
    EXPECT_EQ(rowsShown, 0) << "the failed search leaves no stale rows";
    ASSERT_FALSE(Failures::instance().messages.isEmpty());
    // The failed search goes to the failure handler, whose first message carries the engine's
    // error code prefix.
    EXPECT_TRUE(Failures::instance().messages[0].startsWith(QLatin1String("ORA-"))) << Failures::instance().messages[0].toStdString();

    // A lower-case name does not match the field names: the flag stays in the field list.
    Failures::instance().messages.clear();
    d.parametrosPesquisa.Sql = kSingle;
    // nomeCampoAtivo is compared with the field names as written, so "ativo" matches none and
    // ATIVO stays searchable. Three rows still show, the same count the active-only filter gives.
    d.parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ativo");
    QStringList fields;
    int rows = -1;
    drive([&] {
        for (int i = 0; i < d.ComboBox1->count(); ++i) {
            fields << d.ComboBox1->itemText(i);
        }
        rows = visibleRows(grid());
        pressKey(grid(), Qt::Key_Escape);
    });
    EXPECT_EQ(d.Open(), nullptr);
    EXPECT_EQ(fields, (QStringList{"COD", "NOME", "ATIVO"}));
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(Failures::instance().messages.isEmpty());
}

TEST_F(MultiSelectLookup, SingleSelectionReturnsTheCurrentRowAndKeysFollowTheMenus) {
    TF_PesquisaGlobal5Report& d = dialog();
    d.parametrosPesquisa.Sql = kSingle;
    bool checkColumnHidden = false, multiPanelHidden = false, gridFocused = false;
    QString afterF3;
    drive([&] {
        // Without multiple selection, the tick column and the multi-selection panel are hidden.
        checkColumnHidden = grid()->isColumnHidden(TF_PesquisaGlobal5Report::grdColunSelecionado);
        multiPanelHidden = !d.pnlMultiplasSelecao->isVisible();
        d.ComboBox1->setCurrentText(QStringLiteral("NOME"));
        d.ComboBox2->setCurrentText(QStringLiteral("Contendo"));
        typeText(d.Word_Search, QStringLiteral("a"));
        // F3 runs the search from other controls too, here the field combo, giving '%A%' on NOME.
        pressKey(d.ComboBox1, Qt::Key_F3);
        afterF3 = d.Query.sql().value(4);
        pressKey(d.Word_Search, Qt::Key_Return);  // two or more rows: stays open
        gridFocused = d.focusWidget() == grid();
        QTest::keyClick(grid(), Qt::Key_Down);
        pressKey(d.ComboBox2, Qt::Key_Return);  // Enter outside the search box accepts
    });
    const auto result = d.Open();
    EXPECT_TRUE(checkColumnHidden);
    EXPECT_TRUE(multiPanelHidden);
    EXPECT_EQ(afterF3, QStringLiteral("WHERE Upper(\"NOME\") LIKE '%A%' "));
    EXPECT_FALSE(gridFocused) << "two matches end the action before the focus moves";
    // Down moved the current row to row 1, so the result is that row's fields: COD 2, "Porca" and
    // ATIVO 1.
    EXPECT_EQ(list(result), (QStringList{"2", "Porca", "1"}));
}

TEST_F(MultiSelectLookup, TitleClicksSortTheGridOnly) {
    TF_PesquisaGlobal5Report& d = dialog();
    d.parametrosPesquisa.Sql = kSingle;
    QStringList entriesBefore, entriesAfter;
    QList<QStringList> names;
    // Column 2 of the view shows NOME; this helper collects it in display order.
    auto column = [&] {
        QStringList n;
        for (int r = 0; r < visibleRows(grid()); ++r) {
            n << cellText(grid(), r, 2);
        }
        names << n;
    };
    drive([&] {
        entriesBefore = d.Query.sql();
        column();
        // Two title clicks sort the view ascending, then descending; the statement text is never
        // touched.
        clickTitle(grid(), 2);
        column();
        clickTitle(grid(), 2);
        column();
        entriesAfter = d.Query.sql();
        // After the descending sort, row 1 of the view is PARAFUSO SEXTAVADO, whose COD 1 and
        // ATIVO 1 come back with its name.
        clickCell(grid(), 1, 1);
        pressKey(grid(), Qt::Key_Return);
    });
    const auto result = d.Open();
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[0], (QStringList{"PARAFUSO SEXTAVADO", "Porca", "CAIXA D'AGUA"}));
    EXPECT_EQ(names[1], (QStringList{"CAIXA D'AGUA", "PARAFUSO SEXTAVADO", "Porca"}));
    EXPECT_EQ(names[2], (QStringList{"Porca", "PARAFUSO SEXTAVADO", "CAIXA D'AGUA"}));
    EXPECT_EQ(entriesAfter, entriesBefore) << "the dialog writes no order of its own";
    EXPECT_EQ(list(result), (QStringList{"1", "PARAFUSO SEXTAVADO", "1"})) << "the row chosen in the grid's order";
}

TEST_F(MultiSelectLookup, CancelResetsTheParametersAndAnEmptyStatementFailsQuietly) {
    TF_PesquisaGlobal5Report& d = dialog();
    multi();
    // These non-default values let the test show that Escape restores ResultField 1, DefaultField
    // 2 and DefaultOperator 3, besides clearing Sql and the multi-selection flag.
    d.parametrosPesquisa.ResultField = 2;
    d.parametrosPesquisa.DefaultField = 1;
    drive([&] { pressKey(d.Word_Search, Qt::Key_Escape); });
    EXPECT_EQ(d.Open(), nullptr);
    EXPECT_EQ(d.parametrosPesquisa.Sql, QString());
    EXPECT_EQ(d.parametrosPesquisa.ResultField, rtl::Variant(1));
    EXPECT_EQ(d.parametrosPesquisa.DefaultField, rtl::Variant(2));
    EXPECT_EQ(d.parametrosPesquisa.DefaultOperator, rtl::Variant(3));
    EXPECT_FALSE(d.parametrosPesquisa.utilizaMultiplasSelecao);

    // No parameters set: the empty statement fails, nothing is shown, the result is nil.
    EXPECT_EQ(d.Open(), nullptr);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(Failures::instance().messages.isEmpty());

    // A failure while the list is filled returns what was filled (here nothing: the field is beyond the row).
    multi();
    // Field 9 lies beyond the four fields of a kMulti row. Filling stops at the first row and
    // returns the list collected so far, which is empty; ResultField is reset afterwards.
    d.parametrosPesquisa.ResultField = 9;
    drive([&] {
        QTest::mouseClick(d.b_SelecionarTodos, Qt::LeftButton);
        QTest::mouseClick(d.B_OK, Qt::LeftButton);
    });
    const auto partial = d.Open();
    ASSERT_NE(partial, nullptr);
    EXPECT_TRUE(partial->isEmpty());
    EXPECT_EQ(d.parametrosPesquisa.ResultField, rtl::Variant(1));

    // Too many fields for the grid's columns: nil, nothing shown.
    d.parametrosPesquisa.Sql = QStringLiteral("SELECT 1 A, 2 B, 3 C, 4 D, 5 E, 6 F, 7 G, 8 H, 9 I, 10 J, 11 K FROM DUAL");
    // A statement of eleven fields exceeds the grid's columns, so Open returns null and the dialog
    // never shows.
    EXPECT_EQ(d.Open(), nullptr);
    EXPECT_FALSE(d.isVisible());
}

}  // namespace

namespace {

// Centre of the check box drawn in a cell, where a user clicks to tick.
struct StyleProbe : QStyledItemDelegate {
    using QStyledItemDelegate::initStyleOption;
};
// The rectangle is where the current style draws the check indicator for this cell, so the click
// lands on the box itself rather than elsewhere in the cell.
QPoint checkBoxCentre(QTableView* grid, int row, int column) {
    const QModelIndex index = grid->model()->index(row, column);
    QStyleOptionViewItem opt;
    opt.initFrom(grid->viewport());
    opt.rect = grid->visualRect(index);
    StyleProbe probe;
    // initStyleOption fills in the cell's check state and features from the index, so the style
    // computes the indicator's place as the delegate draws it.
    probe.initStyleOption(&opt, index);
    return grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, grid).center();
}

TEST_F(MultiSelectLookup, AClickOnTheBoxItselfTicksOrUnticksOnce) {
    TF_PesquisaGlobal5Report& d = dialog();
    multi();
    QList<bool> states;
    drive([&] {
        // The clicks go to rows 0, 2 and 0 again. The third click unticks row 0, showing that each
        // click on the box toggles exactly once, so only row 2 remains and gives COD 3.
        for (int row : {0, 2, 0}) {
            QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                              checkBoxCentre(grid(), row, TF_PesquisaGlobal5Report::grdColunSelecionado));
            states << ticked(row);
        }
        QTest::mouseClick(d.B_OK, Qt::LeftButton);
    });
    const auto result = d.Open();
    EXPECT_EQ(states, (QList<bool>{true, true, false}));
    EXPECT_EQ(list(result), (QStringList{"3"}));
}

}  // namespace
