// The filter lookup TF_PesquisaGlobal and its title-click sort OrdenarGrid, on the real engine.

#include "ui/framework/C_PesquisaGlobal.h"
#include "ui/framework/tests/lookup_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace lookuptest;
using ui::TF_PesquisaGlobal;

namespace {

LookupDb& database() { return sharedDb(); }

// One dialog is created on first use and never deleted, so every test in this file drives the same
// instance. Each test resets the statement and options through prepare, and state kept from an
// earlier Open, such as the last results, is itself checked.
TF_PesquisaGlobal& dialog() {
    static auto* d = new TF_PesquisaGlobal;
    return *d;
}

const QString kSelect = QStringLiteral("SELECT COD, NOME FROM MATERIAL");
const QString kWhere = QStringLiteral("WHERE UPPER(NOME) LIKE :WordSearch");

class FilterLookup : public ::testing::Test {
protected:
    void SetUp() override {
        database();
        // The failure handler's messages are emptied here, so each test's final check sees only
        // what its own steps produced.
        Failures::instance().messages.clear();
    }
    // The steps run once the dialog's modal wait has shown the window. So drive is always called
    // before Open, and the steps must end that wait themselves with Enter, Escape or a double
    // click.
    static void drive(std::function<void()> driver) {
        ztest::whenModalShown([driver = std::move(driver)](QWidget* w) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            driver();
            // A dialog the steps should have closed must not hang the run.
            if (w->isVisible()) {
                ADD_FAILURE() << "the lookup is still open after its steps";
                // The shown widget is taken to be the dialog; rejecting it ends the modal wait, so
                // Open returns and the next test can start.
                static_cast<QDialog*>(w)->reject();
            }
        });
    }
    // Because the dialog is shared, all three settings are written before every Open; the query is
    // closed before its text is replaced.
    static void prepare(const QStringList& lines, bool wordSearch, int resultField) {
        TF_PesquisaGlobal& d = dialog();
        d.Query.close();
        d.Query.setSql(lines);
        d.WordSearch = wordSearch;
        d.ResultField = resultField;
    }
    // The value bound to :WordSearch is the pattern the dialog built from the typed text and the
    // chosen radio button.
    static QString param() { return dialog().Query.paramByName(QStringLiteral("WordSearch")).asString(); }
};

TEST_F(FilterLookup, SearchPatternsAcceptanceAndResults) {
    TF_PesquisaGlobal& d = dialog();
    prepare({kSelect, kWhere}, true, 2);
    // radio is a pointer to a member, so each case names a button on the shared dialog; rows of -1
    // means that case's row count is not checked.
    struct Case {
        QRadioButton* TF_PesquisaGlobal::*radio;
        QString typed;
        QString pattern;
        int rows;
    };
    // Traced: "  par\t" with the first button loses its surrounding white space, is upper-cased
    // and is wrapped in % on both sides. The second button gives "CA%" (starts with) and the third
    // gives "%CA" (ends with).
    const QList<Case> cases = {
        {&TF_PesquisaGlobal::RadioButton1, "  par\t", "%PAR%", 1},
        {&TF_PesquisaGlobal::RadioButton2, "ca", "CA%", 1},
        {&TF_PesquisaGlobal::RadioButton3, "ca", "%CA", 2},
        {&TF_PesquisaGlobal::RadioButton1, "d'água", "%D'ÁGUA%", -1},  // every letter upper-cased
        {&TF_PesquisaGlobal::RadioButton1, "térmica", "%TÉRMICA%", 1},
        {&TF_PesquisaGlobal::RadioButton1, "porca", "%PORCA%", 1},
    };
    QString onShow;
    int rowsOnShow = -1;
    QStringList patterns;
    QList<int> rows;
    bool gridFocused = false;
    drive([&] {
        onShow = param();
        rowsOnShow = visibleRows(d.DBGrid1);
        // Each case ticks its button, types and presses Return in the search box, then records the
        // bound pattern and the grid's row count after that search.
        for (const Case& c : cases) {
            (d.*(c.radio))->setChecked(true);
            typeText(d.Word_Search, c.typed);
            pressKey(d.Word_Search, Qt::Key_Return);
            patterns << param();
            rows << visibleRows(d.DBGrid1);
        }
        // Focus is read after the last search, which leaves one row; Return on the grid then
        // accepts that row.
        gridFocused = d.focusWidget() == d.DBGrid1;
        pressKey(d.DBGrid1, Qt::Key_Return);
    });
    // With ResultField 2, Open returns the accepted row's second field, NOME. GetResults(n) gives
    // the row's n-th field, so 1 is COD 2 and 2 is "Porca".
    const rtl::Variant r = d.Open();
    // Before anything is typed the pattern is "%%", which matches all five rows.
    EXPECT_EQ(onShow, QStringLiteral("%%"));
    EXPECT_EQ(rowsOnShow, 5);
    ASSERT_EQ(patterns.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(patterns[i], cases[i].pattern) << i;
        if (cases[i].rows >= 0) {
            EXPECT_EQ(rows[i], cases[i].rows) << i;
        }
    }
    EXPECT_TRUE(gridFocused);
    EXPECT_EQ(r, rtl::Variant("Porca"));
    EXPECT_EQ(d.GetResults(1), rtl::Variant(2));
    EXPECT_EQ(d.GetResults(2), rtl::Variant("Porca"));

    // A cancelled lookup keeps the previous results; the box starts empty again.
    QString shown = QStringLiteral("?");
    drive([&] {
        shown = d.Word_Search->text();
        pressKey(d.DBGrid1, Qt::Key_Escape);
    });
    d.RadioButton1->setChecked(true);
    // Escape ends the lookup with a null result. GetResults still reports the row accepted by the
    // previous Open, and the search box was shown empty.
    EXPECT_TRUE(rtl::VarIsNull(d.Open()));
    EXPECT_EQ(shown, QString());
    EXPECT_EQ(d.GetResults(1), rtl::Variant(2));
    EXPECT_TRUE(Failures::instance().messages.isEmpty()) << Failures::instance().messages.join('\n').toStdString();
}

TEST_F(FilterLookup, KeysBelongToTheGridAndTheSearchRow) {
    TF_PesquisaGlobal& d = dialog();
    // ResultField 1 makes Open return COD, so the double-clicked first row of the BOTA search
    // yields 6.
    prepare({kSelect, kWhere}, true, 1);
    QString afterF3InRow, afterF3InGrid;
    bool openAfterEscInRow = false;
    // F3 and Escape in the search row are ignored: the pattern stays "%%" and the dialog stays
    // open. F3 on the grid runs the typed search, giving "%BOTA%", and a double click on a cell
    // accepts its row.
    drive([&] {
        typeText(d.Word_Search, QStringLiteral("bota"));
        pressKey(d.Word_Search, Qt::Key_F3);  // nothing in the search row
        afterF3InRow = param();
        pressKey(d.Word_Search, Qt::Key_Escape);
        openAfterEscInRow = d.isVisible();
        pressKey(d.DBGrid1, Qt::Key_F3);
        afterF3InGrid = param();
        doubleClickCell(d.DBGrid1, 0, 1);
    });
    EXPECT_EQ(d.Open(), rtl::Variant(6));
    EXPECT_EQ(afterF3InRow, QStringLiteral("%%"));
    EXPECT_TRUE(openAfterEscInRow);
    EXPECT_EQ(afterF3InGrid, QStringLiteral("%BOTA%"));
}

TEST_F(FilterLookup, WithoutWordSearchTheStatementRunsUnchanged) {
    TF_PesquisaGlobal& d = dialog();
    // With WordSearch off, the statement keeps its own WHERE and ORDER BY. The search panel is
    // hidden, the F3 action is disabled, and F3 leaves the text exactly as given.
    prepare({kSelect + QStringLiteral(" WHERE COD < 3 ORDER BY COD")}, false, 1);
    bool rowShown = true, f3Enabled = true;
    int rows = -1;
    QStringList afterF3;
    drive([&] {
        rowShown = d.Panel1->isVisible();
        f3Enabled = d.Pesquisar1->isEnabled();
        pressKey(d.DBGrid1, Qt::Key_F3);
        afterF3 = d.Query.sql();
        rows = visibleRows(d.DBGrid1);
        // Rows come ordered by COD and only 1 and 2 pass COD < 3, so Down then Return accepts COD
        // 2.
        QTest::keyClick(d.DBGrid1, Qt::Key_Down);
        QTest::keyClick(d.DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(d.Open(), rtl::Variant(2));
    EXPECT_FALSE(rowShown);
    EXPECT_FALSE(f3Enabled);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(afterF3, QStringList{kSelect + QStringLiteral(" WHERE COD < 3 ORDER BY COD")});
}

TEST_F(FilterLookup, OrdenarGridTogglesDirectionAndKeepsConditionAndParameters) {
    TF_PesquisaGlobal& d = dialog();
    prepare({kSelect, kWhere}, true, 1);
    QStringList texts;
    QList<int> firstCodes;
    int rowsAfterSort = -1;
    drive([&] {
        typeText(d.Word_Search, QStringLiteral("r"));
        pressKey(d.Word_Search, Qt::Key_Return);  // PARAFUSO, Porca, Luva Térmica, BOTA DE BORRACHA
        // Three clicks on column 1 (NOME) give ASC, DESC, ASC, read from the marker comment the
        // previous rewrite left. A click on column 0 (COD) starts at ASC again.
        for (int column : {1, 1, 1, 0}) {
            clickTitle(d.DBGrid1, column);
            // The rewritten statement is a single entry holding one line break, so joining with
            // '|' adds nothing. Each rewrite lower-cases the where keyword and puts one more space
            // before it, as the four expected texts show.
            texts << d.Query.sql().join('|');
            firstCodes << cellText(d.DBGrid1, 0, 0).toInt();
        }
        rowsAfterSort = visibleRows(d.DBGrid1);
        pressKey(d.DBGrid1, Qt::Key_Escape);
    });
    d.Open();
    const QString head = kSelect + QLatin1Char('\n');
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], head + QStringLiteral(" where UPPER(NOME) LIKE :WordSearch order by \"NOME\" ASC /* ORDER ASC */"));
    EXPECT_EQ(texts[1], head + QStringLiteral("  where UPPER(NOME) LIKE :WordSearch order by \"NOME\" DESC /* ORDER DESC */"));
    EXPECT_EQ(texts[2], head + QStringLiteral("   where UPPER(NOME) LIKE :WordSearch order by \"NOME\" ASC /* ORDER ASC */"));
    EXPECT_EQ(texts[3], head + QStringLiteral("    where UPPER(NOME) LIKE :WordSearch order by \"COD\" ASC /* ORDER ASC */"));
    // The first code of each order: NOME ascending puts 6 first, descending puts 2 first,
    // ascending puts 6 first again, and COD ascending puts 1 first.
    EXPECT_EQ(firstCodes, (QList<int>{6, 2, 6, 1}));
    EXPECT_EQ(rowsAfterSort, 4) << "the bound pattern survives the rewrite";
    EXPECT_TRUE(Failures::instance().messages.isEmpty()) << Failures::instance().messages.join('\n').toStdString();
}

TEST_F(FilterLookup, OrdenarGridStatementShapes) {
    struct Case {
        const char* name;
        QStringList lines;
        int column;
        QString expected;
    };
    // The caller's ORDER BY is replaced by the click's order. A statement without WHERE gets the
    // order appended after its final line break. An ORDER BY on exactly the clicked quoted name
    // comes back removed, with no new order.
    const QList<Case> cases = {
        {"caller's order replaced", {kSelect, kWhere, QStringLiteral("ORDER BY COD DESC")}, 1,
         kSelect + QStringLiteral("\n where UPPER(NOME) LIKE :WordSearch order by \"NOME\" ASC /* ORDER ASC */")},
        {"no where, no order: appended after the final line break", {kSelect}, 0,
         kSelect + QStringLiteral("\n order by \"COD\" ASC /* ORDER ASC */")},
        {"order on exactly the clicked column is dropped", {kSelect + QStringLiteral(" ORDER BY \"NOME\"")}, 1,
         kSelect + QLatin1Char(' ')},
    };
    TF_PesquisaGlobal& d = dialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // WordSearch is off in every case, so the statement runs as given until the title click.
        prepare(c.lines, false, 1);
        QString text;
        drive([&] {
            clickTitle(d.DBGrid1, c.column);
            text = d.Query.sql().join('|');
            pressKey(d.DBGrid1, Qt::Key_Escape);
        });
        d.Open();
        EXPECT_EQ(text, c.expected);
    }
    EXPECT_TRUE(Failures::instance().messages.isEmpty()) << Failures::instance().messages.join('\n').toStdString();
}

TEST_F(FilterLookup, OrdenarGridFailureRestoresTheStatementSilently) {
    TF_PesquisaGlobal& d = dialog();
    // "where" inside a column name is taken as the condition's start: the rewrite breaks the statement.
    const QStringList lines{QStringLiteral("SELECT COD, NOME SOMEWHERE_X FROM MATERIAL"), QStringLiteral("WHERE COD > 4")};
    prepare(lines, false, 1);
    std::shared_ptr<ztest::SeenMessage> box;
    QStringList after;
    bool active = false;
    int rows = -1;
    drive([&] {
        // The box is answered before the click, so the message raised by the failed rewrite is
        // recorded and closed instead of blocking the steps.
        box = ztest::answerMessageBox(QMessageBox::Ok);
        clickTitle(d.DBGrid1, 0);
        after = d.Query.sql();
        active = d.Query.active();
        rows = visibleRows(d.DBGrid1);
        pressKey(d.DBGrid1, Qt::Key_Escape);
    });
    d.Open();
    ASSERT_TRUE(box && box->shown);
    EXPECT_EQ(box->text, QStringLiteral("Erro no filtro!"));
    // After the failed rewrite the statement text is back to its two original lines, and the query
    // is active again with its two rows. Only the box appeared; nothing reached the failure
    // handler.
    EXPECT_EQ(after, lines);
    EXPECT_TRUE(active);
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(Failures::instance().messages.isEmpty()) << "the failure ends silently";
}

TEST_F(FilterLookup, FailingShowGoesToTheHandler) {
    TF_PesquisaGlobal& d = dialog();
    // The statement names a table the engine does not have. The dialog still shows, Escape then
    // returns null, and the handler receives exactly one message beginning with that error code.
    prepare({QStringLiteral("SELECT * FROM NAO_EXISTE")}, false, 1);
    bool open = false;
    drive([&] {
        open = d.isVisible();
        pressKey(d.DBGrid1, Qt::Key_Escape);
    });
    EXPECT_TRUE(rtl::VarIsNull(d.Open()));
    EXPECT_TRUE(open);
    ASSERT_EQ(Failures::instance().messages.size(), 1);
    EXPECT_TRUE(Failures::instance().messages[0].startsWith(QLatin1String("ORA-00942")));
}

}  // namespace
