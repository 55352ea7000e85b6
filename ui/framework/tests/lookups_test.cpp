// Predicate lookups (TF_PesquisaGlobal2, TF_PesquisaGlobal5) on the real engine, driven by real
// key and mouse events while the dialog runs modally.

#include "platform/core/exceptions.h"
#include "ui/framework/C_PesquisaGlobal.h"
#include "ui/framework/C_PesquisaGlobal2.h"
#include "ui/framework/C_PesquisaGlobal5.h"
#include "ui/framework/C_PesquisaGlobal5Report.h"
#include "ui/framework/janelas.h"
#include "ui/framework/query_model.h"
#include "ui/framework/tests/lookup_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QLabel>
#include <QDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace lookuptest;
using ui::TF_PesquisaGlobal2;
using ui::TF_PesquisaGlobal5;

namespace {

// Marker lines the dialog keeps in its statement. The WHERE line goes right after kW and the ORDER
// BY line after kO, as the expected statements below show.
const QString kW = QStringLiteral("/* Clausula WHERE */");
const QString kO = QStringLiteral("/* Clausula ORDER BY */");
// The quoted aliases become the grid titles and the names used in the generated WHERE and ORDER BY
// lines.
const QString kSql = QStringLiteral("SELECT COD \"Código\", NOME \"Nome\", PRECO \"Preço\", DATA_CAD \"Cadastro\" FROM MATERIAL");

LookupDb& database() { return sharedDb(); }

// One instance of each for the whole run, reused between lookups as the library does.
TF_PesquisaGlobal2& gp2() {
    // Never freed, so the same dialog serves every test and its radios, texts and size carry over.
    // Tests that change them set them back.
    static auto* d = new TF_PesquisaGlobal2;
    return *d;
}
TF_PesquisaGlobal5& gp5() {
    static auto* d = new TF_PesquisaGlobal5;
    return *d;
}

class PredicateLookup : public ::testing::Test {
protected:
    // Touches the shared database so it exists before any dialog opens, and clears messages so
    // each test counts only its own failures.
    void SetUp() override {
        database();
        Failures::instance().messages.clear();
    }
    // Runs driver inside the modal dialog once it shows.
    static void drive(std::function<void()> driver) {
        ztest::whenModalShown([driver = std::move(driver)](QWidget* w) {
            // Waits for activation, so the synthesized keys reach the dialog's widgets.
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            driver();
            // A dialog the steps should have closed must not hang the run.
            if (w->isVisible()) {
                ADD_FAILURE() << "the lookup is still open after its steps";
                static_cast<QDialog*>(w)->reject();
            }
        });
    }
    // Open wraps the caller's statement as a subquery over three lines; the marker lines follow.
    static QStringList base() { return {QStringLiteral("SELECT * FROM ("), kSql, QStringLiteral(")")}; }
};

TEST_F(PredicateLookup, StatementEntriesAfterOpenSearchesAndTitleClicks) {
    TF_PesquisaGlobal2& d = gp2();
    QList<QStringList> seen;
    int rowsAfterFirstSearch = -1;
    bool gridFocusedAfterSearch = false;
    drive([&] {
        // The first entry is the statement right after open, with empty WHERE and ORDER BY slots.
        seen << d.Query.sql();
        typeText(d.Word_Search, QStringLiteral("par"));
        pressKey(d.Word_Search, Qt::Key_Return);
        seen << d.Query.sql();
        // %PAR% in upper case matches only PARAFUSO SEXTAVADO, so one row remains, and focus is
        // expected to move to the grid.
        rowsAfterFirstSearch = visibleRows(d.DBGrid1);
        gridFocusedAfterSearch = d.focusWidget() == d.DBGrid1;
        typeText(d.Word_Search, QStringLiteral("a"));
        pressKey(d.Word_Search, Qt::Key_Return);
        seen << d.Query.sql();
        // Column 2 is Preço. The click adds its ORDER BY line and keeps the WHERE line of the last
        // search.
        clickTitle(d.DBGrid1, 2);
        seen << d.Query.sql();
        // A new search replaces the WHERE line and keeps the order chosen by the title click.
        typeText(d.Word_Search, QStringLiteral("o"));
        pressKey(d.Word_Search, Qt::Key_Return);
        seen << d.Query.sql();
        pressKey(d.DBGrid1, Qt::Key_Return);
    });
    // The first number picks the returned field and the second the searched field, both counting
    // from 1, so Código is returned and Nome searched.
    const rtl::Variant r = d.Open(kSql, 1, 2, 1, ui::pgWordSearch);

    ASSERT_EQ(seen.size(), 5);
    EXPECT_EQ(seen[0], (base() + QStringList{kW, kO}));
    EXPECT_EQ(seen[1], (base() + QStringList{kW, QStringLiteral("WHERE Upper(\"Nome\") LIKE '%PAR%' "), kO}));
    EXPECT_EQ(seen[2], (base() + QStringList{kW, QStringLiteral("WHERE Upper(\"Nome\") LIKE '%A%' "), kO}));
    EXPECT_EQ(seen[3], (base() + QStringList{kW, QStringLiteral("WHERE Upper(\"Nome\") LIKE '%A%' "), kO,
                                            QStringLiteral("ORDER BY \"Preço\"")}));
    EXPECT_EQ(seen[4], (base() + QStringList{kW, QStringLiteral("WHERE Upper(\"Nome\") LIKE '%O%' "), kO,
                                            QStringLiteral("ORDER BY \"Preço\"")}));
    EXPECT_EQ(rowsAfterFirstSearch, 1);
    EXPECT_TRUE(gridFocusedAfterSearch);
    // "O" by price: Porca (0,25) comes first.
    EXPECT_EQ(r, rtl::Variant(2));
    EXPECT_TRUE(Failures::instance().messages.isEmpty()) << Failures::instance().messages.join('\n').toStdString();
    EXPECT_FALSE(d.Query.active()) << "the grid stays empty between lookups";
}

TEST_F(PredicateLookup, SearchValuesCaseChoicesAndOperators) {
    struct Case {
        const char* name;
        // A pointer to member, so each case names which case radio of the shared dialog to check.
        QRadioButton* TF_PesquisaGlobal2::*radio;
        QString op;
        QString value;
        QString whereLine;  // empty: not checked
        int rows;
        bool semAcentos = false;
    };
    // The expected accent-folding expression wraps the column; the two quoted lists pair each
    // accented letter with its plain letter.
    const QString translate = QStringLiteral("TRANSLATE(Upper(\"Nome\"), '"
                                             "ÁÀÂÃÄÅÉÈÊËÍÌÎÏÓÒÔÕÖÚÙÛÜÇÑÝáàâãäåéèêëíìîïóòôõöúùûüçñýÿ', "
                                             "'AAAAAAEEEEIIIIOOOOOUUUUCNYaaaaaaeeeeiiiiooooouuuucnyy')");
    // Row counts follow the six names: an empty Contendo gives LIKE '%%', which matches the five
    // non-null names, never NULL. Iniciado trims "  bota " to BOTA%. Finalizado "ca" matches PORCA
    // and LUVA TÉRMICA. "<" with "C" leaves only BOTA DE BORRACHA, because every other name sorts
    // at or after C.
    const QList<Case> cases = {
        {"quote doubled, finds the quote", &TF_PesquisaGlobal2::RadioMaiuscula, "Contendo", "d'agua",
         "WHERE Upper(\"Nome\") LIKE '%D''AGUA%' ", 1},
        {"empty Contendo: every non-null row", &TF_PesquisaGlobal2::RadioMaiuscula, "Contendo", "",
         "WHERE Upper(\"Nome\") LIKE '%%' ", 5},
        {"Iniciado", &TF_PesquisaGlobal2::RadioMaiuscula, "Iniciado", "  bota ", "WHERE Upper(\"Nome\") LIKE 'BOTA%' ",
         1},
        {"Finalizado", &TF_PesquisaGlobal2::RadioMaiuscula, "Finalizado", "ca", "WHERE Upper(\"Nome\") LIKE '%CA' ", 2},
        {"lower case", &TF_PesquisaGlobal2::RadioMinuscula, "Contendo", "BORRACHA",
         "WHERE Lower(\"Nome\") LIKE '%borracha%' ", 1},
        {"identical, exact case", &TF_PesquisaGlobal2::RadioIdentico, "=", "Porca", "WHERE \"Nome\" = 'Porca' ", 1},
        {"identical, other case", &TF_PesquisaGlobal2::RadioIdentico, "=", "porca", "WHERE \"Nome\" = 'porca' ", 0},
        // Every letter changes case, as the database's Upper and Lower change it.
        {"upper case, accented", &TF_PesquisaGlobal2::RadioMaiuscula, "Contendo", "térmica",
         "WHERE Upper(\"Nome\") LIKE '%TÉRMICA%' ", 1},
        {"lower case, accented", &TF_PesquisaGlobal2::RadioMinuscula, "Iniciado", "LUVA TÉRMICA",
         "WHERE Lower(\"Nome\") LIKE 'luva térmica%' ", 1},
        {"identical, accented", &TF_PesquisaGlobal2::RadioIdentico, "Finalizado", "Térmica",
         "WHERE \"Nome\" LIKE '%Térmica' ", 1},
        // Without accents: the column and the value lose them, whatever case is chosen.
        {"without accents", &TF_PesquisaGlobal2::RadioMaiuscula, "Contendo", "termica",
         "WHERE " + translate + " LIKE '%TERMICA%' ", 1, true},
        {"without accents, accent typed", &TF_PesquisaGlobal2::RadioMaiuscula, "Contendo", "térmíca", "", 1, true},
        {"without accents, lower case", &TF_PesquisaGlobal2::RadioMinuscula, "Contendo", "TERMICA", "", 1, true},
        {"without accents, identical", &TF_PesquisaGlobal2::RadioIdentico, "Contendo", "Termica", "", 1, true},
        {"without accents, identical, other case", &TF_PesquisaGlobal2::RadioIdentico, "Contendo", "termica", "",
         0, true},
        {"accents kept: no match", &TF_PesquisaGlobal2::RadioMaiuscula, "Contendo", "termica",
         "WHERE Upper(\"Nome\") LIKE '%TERMICA%' ", 0},
        {"quote cannot end the literal", &TF_PesquisaGlobal2::RadioIdentico, "=", "x' OR '1'='1",
         "WHERE \"Nome\" = 'x'' OR ''1''=''1' ", 0},
        {"comparison operator", &TF_PesquisaGlobal2::RadioIdentico, "<", "C", "WHERE \"Nome\" < 'C' ", 1},
    };
    TF_PesquisaGlobal2& d = gp2();
    QStringList lines;
    QList<int> rows;
    drive([&] {
        // The dialog stays open across cases, so each case sets the radio, the accent box, the
        // operator and the text before searching.
        for (const Case& c : cases) {
            (d.*(c.radio))->setChecked(true);
            d.chIgnorarAcentos->setChecked(c.semAcentos);
            d.ComboBox2->setCurrentText(c.op);
            typeText(d.Word_Search, c.value);
            pressKey(d.Word_Search, Qt::Key_Return);
            // Index 4 is the WHERE slot: the three wrapper lines and the kW marker come before it.
            lines << d.Query.sql().value(4);
            rows << visibleRows(d.DBGrid1);
        }
        // Escape cancels, so Open returns null.
        pressKey(d.DBGrid1, Qt::Key_Escape);
    });
    EXPECT_TRUE(rtl::VarIsNull(d.Open(kSql, 1, 2, 1, ui::pgWordSearch)));
    ASSERT_EQ(lines.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        if (!cases[i].whereLine.isEmpty()) {
            EXPECT_EQ(lines[i], cases[i].whereLine) << cases[i].name;
        }
        EXPECT_EQ(rows[i], cases[i].rows) << cases[i].name;
    }
    EXPECT_TRUE(Failures::instance().messages.isEmpty()) << Failures::instance().messages.join('\n').toStdString();
    // Puts the shared dialog back to upper case with accents kept for later tests.
    d.RadioMaiuscula->setChecked(true);
    d.chIgnorarAcentos->setChecked(false);
}

TEST_F(PredicateLookup, PredicadoKeepsTheValueOneLiteral) {
    struct Case {
        QString op, value, expected;
    };
    const QList<Case> cases = {
        {"Contendo", " ab ", "LIKE '%ab%' "},     {"Iniciado", "ab", "LIKE 'ab%' "},
        {"Finalizado", "ab", "LIKE '%ab' "},      {"=", "O'Hara", "= 'O''Hara' "},
        {"<>", "\t x \r\n", "<> 'x' "},           {">=", "", ">= '' "},
        {"Contendo", "50%_", "LIKE '%50%_%' "},   {"<", "'); DROP TABLE X; --", "< '''); DROP TABLE X; --' "},
    };
    for (const Case& c : cases) {
        // Called directly, with no dialog. The cases expect the value trimmed of spaces, tabs and
        // line breaks, quotes doubled, and % or _ kept as typed inside the pattern.
        EXPECT_EQ(TF_PesquisaGlobal2::Predicado(c.op, c.value), c.expected) << c.op.toStdString();
    }
}

// The key table of TF_PesquisaGlobal2: each row is one lookup.
TEST_F(PredicateLookup, Global2KeysAndPointer) {
    TF_PesquisaGlobal2& d = gp2();
    enum Outcome { Searched, Accepted, Cancelled };
    struct Row {
        const char* action;
        std::function<QWidget*()> target;  // null: double click on the grid
        int key;
        Outcome outcome;
        int focusToGrid;  // 1 / 0; -1: not checked
    };
    // Enter in any search control searches and moves focus to the grid, while Enter in the grid
    // accepts. F3 in the search box searches but leaves focus there (focusToGrid 0).
    const QList<Row> table = {
        {"Enter in the search box", [&] { return d.Word_Search; }, Qt::Key_Return, Searched, 1},
        {"Enter in the field list", [&] { return d.ComboBox1; }, Qt::Key_Return, Searched, 1},
        {"Enter in the operator list", [&] { return d.ComboBox2; }, Qt::Key_Return, Searched, 1},
        {"Enter on a radio button", [&] { return d.RadioMinuscula; }, Qt::Key_Return, Searched, 1},
        {"keypad Enter in the search box", [&] { return d.Word_Search; }, Qt::Key_Enter, Searched, 1},
        {"Enter in the grid", [&] { return d.DBGrid1; }, Qt::Key_Return, Accepted, -1},
        {"F3 in the grid", [&] { return d.DBGrid1; }, Qt::Key_F3, Searched, -1},
        {"F3 in the search box", [&] { return d.Word_Search; }, Qt::Key_F3, Searched, 0},
        {"Esc in the search box", [&] { return d.Word_Search; }, Qt::Key_Escape, Cancelled, -1},
        {"Esc in the grid", [&] { return d.DBGrid1; }, Qt::Key_Escape, Cancelled, -1},
        {"double click on the grid", nullptr, 0, Accepted, -1},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.action);
        bool searched = false;
        bool open = false;
        bool gridFocused = false;
        drive([&] {
            d.RadioMaiuscula->setChecked(true);
            typeText(d.Word_Search, QStringLiteral("porca"));
            // A null target means a double click on row 0, column 1.
            if (row.target) {
                pressKey(row.target(), row.key);
            } else {
                doubleClickCell(d.DBGrid1, 0, 1);
            }
            open = d.isVisible();
            // Either spelling counts, because the case radio in use decides which one the WHERE
            // line carries.
            searched = d.Query.sql().value(4).contains(QLatin1String("PORCA")) ||
                       d.Query.sql().value(4).contains(QLatin1String("porca"));
            gridFocused = d.focusWidget() == d.DBGrid1;
            // A dialog still open is cancelled, so Open returns and the outcome can be checked.
            if (open) {
                d.B_CancelaClick();
            }
        });
        const rtl::Variant r = d.Open(kSql, 1, 2, 1, ui::pgWordSearch);
        switch (row.outcome) {
        case Searched:
            EXPECT_TRUE(searched);
            EXPECT_TRUE(open);
            if (row.focusToGrid >= 0) {
                EXPECT_EQ(gridFocused, row.focusToGrid == 1);
            }
            break;
        case Accepted:
            EXPECT_FALSE(searched);
            EXPECT_FALSE(open);
            // No search ran, so the accepted row is the first unfiltered one, code 1.
            EXPECT_EQ(r, rtl::Variant(1));
            break;
        case Cancelled:
            EXPECT_FALSE(searched);
            EXPECT_FALSE(open);
            EXPECT_TRUE(rtl::VarIsNull(r));
            break;
        }
    }
    d.RadioMaiuscula->setChecked(true);
}

TEST_F(PredicateLookup, AcceptedEmptyResultAndCancelAreNullAndTheBoxKeepsItsText) {
    TF_PesquisaGlobal2& d = gp2();
    drive([&] {
        typeText(d.Word_Search, QStringLiteral("zzz"));
        pressKey(d.Word_Search, Qt::Key_Return);
        EXPECT_EQ(visibleRows(d.DBGrid1), 0);
        // OK with no rows accepts nothing, so Open returns null.
        QTest::mouseClick(d.B_OK, Qt::LeftButton);
    });
    EXPECT_TRUE(rtl::VarIsNull(d.Open(kSql, 1, 2, 1, ui::pgWordSearch)));

    // A double click on the grid accepts also where no row is: an empty grid, below the last row.
    for (const QString& typed : {QStringLiteral("zzz"), QStringLiteral("porca")}) {
        // "zzz" leaves the grid empty, so the double click gives null. "porca" leaves one row, and
        // a double click below it still accepts Porca, code 2.
        bool open = true;
        drive([&] {
            typeText(d.Word_Search, typed);
            pressKey(d.Word_Search, Qt::Key_Return);
            const QPoint belowTheRows(10, d.DBGrid1->viewport()->height() - 5);
            QTest::mouseClick(d.DBGrid1->viewport(), Qt::LeftButton, {}, belowTheRows);
            QTest::mouseDClick(d.DBGrid1->viewport(), Qt::LeftButton, {}, belowTheRows);
            open = d.isVisible();
        });
        const rtl::Variant r = d.Open(kSql, 1, 2, 1, ui::pgWordSearch);
        EXPECT_FALSE(open) << typed.toStdString();
        EXPECT_EQ(r, typed == QLatin1String("zzz") ? rtl::Variant::null() : rtl::Variant(2)) << typed.toStdString();
    }
    // This text is left in the box for the next lookup to show.
    d.Word_Search->setText(QStringLiteral("zzz"));

    // The next lookup shows the previous text, not yet applied; closing the window cancels.
    QString shownText;
    QStringList entries;
    drive([&] {
        shownText = d.Word_Search->text();
        entries = d.Query.sql();
        // Closing the window, rather than rejecting it, also counts as a cancel.
        d.close();
    });
    // The returned field is 2 this time, but the result is null because the window was closed.
    EXPECT_TRUE(rtl::VarIsNull(d.Open(kSql, 2, 1, 1, ui::pgWordSearch)));
    EXPECT_EQ(shownText, QStringLiteral("zzz"));
    // The text shown was not applied: the statement has no WHERE line.
    EXPECT_EQ(entries, (base() + QStringList{kW, kO}));
}

TEST_F(PredicateLookup, SingleStyleHasNoSearchAndEnterAccepts) {
    TF_PesquisaGlobal2& d = gp2();
    bool panelShown = true;
    bool f3Enabled = true;
    QStringList afterF3;
    drive([&] {
        panelShown = d.Panel1->isVisible();
        f3Enabled = d.Pesquisar1->isEnabled();
        pressKey(d.DBGrid1, Qt::Key_F3);
        afterF3 = d.Query.sql();
        QTest::keyClick(d.DBGrid1, Qt::Key_Down);
        // Down moves to the second row and Enter accepts it. Field 2 is Nome, expected to be
        // Porca.
        pressKey(d.DBGrid1, Qt::Key_Return);
    });
    const rtl::Variant r = d.Open(kSql, 2, 1, 1, ui::pgSingle);
    EXPECT_FALSE(panelShown);
    EXPECT_FALSE(f3Enabled);
    EXPECT_EQ(afterF3, (base() + QStringList{kW, kO}));
    EXPECT_EQ(r, rtl::Variant("Porca"));
}

TEST_F(PredicateLookup, GridShowsDatesAndNumbersInTheLibraryFormat) {
    TF_PesquisaGlobal2& d = gp2();
    QStringList first;
    drive([&] {
        for (int c = 0; c < 4; ++c) {
            first << cellText(d.DBGrid1, 0, c);
        }
        for (int c = 0; c < 4; ++c) {
            first << d.DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
        }
        d.B_CancelaClick();
    });
    d.Open(kSql + QStringLiteral(" WHERE COD = 1"), 1, 1, 1, ui::pgWordSearch);
    // PRECO 1.5 shows with a decimal comma as 1,5, and DATA_CAD in day/month/year.
    EXPECT_EQ(first, (QStringList{"1", "PARAFUSO SEXTAVADO", "1,5", "15/01/2024", "Código", "Nome", "Preço", "Cadastro"}));
}

TEST_F(PredicateLookup, FailedSearchGoesToTheHandlerAndTheDialogStaysOpen) {
    // The table exists when Open runs but is dropped inside the modal, so every later step fails
    // with ORA-00942.
    database().exec(QStringLiteral("CREATE TABLE SUMIRA (COD NUMBER, NOME VARCHAR2(10))"));
    database().exec(QStringLiteral("INSERT INTO SUMIRA VALUES (1, 'A')"));
    TF_PesquisaGlobal2& d = gp2();
    bool open = false;
    QList<bool> cursorRestored;
    QList<int> gridShape;
    QStringList afterRetry;
    drive([&] {
        database().exec(QStringLiteral("DROP TABLE SUMIRA"));
        // The title click reopens the query and fails, giving the first failure.
        clickTitle(d.DBGrid1, 0);
        // The override cursor must be gone after each failed step.
        cursorRestored << (QApplication::overrideCursor() == nullptr);
        // The failed open leaves no stale rows or titles behind.
        gridShape << d.DBGrid1->model()->rowCount() << d.DBGrid1->model()->columnCount();
        typeText(d.Word_Search, QStringLiteral("a"));
        pressKey(d.Word_Search, Qt::Key_Return);
        open = d.isVisible();
        cursorRestored << (QApplication::overrideCursor() == nullptr);
        typeText(d.Word_Search, QStringLiteral("b"));
        pressKey(d.Word_Search, Qt::Key_F3);
        afterRetry = d.Query.sql();
        pressKey(d.Word_Search, Qt::Key_Escape);
    });
    EXPECT_TRUE(rtl::VarIsNull(d.Open(QStringLiteral("SELECT COD, NOME FROM SUMIRA"), 1, 2, 1, ui::pgWordSearch)));
    EXPECT_TRUE(open);
    EXPECT_EQ(cursorRestored, (QList<bool>{true, true})) << "the hourglass goes when the step fails";
    EXPECT_EQ(gridShape, (QList<int>{0, 0}));
    // Three failures: the title click, the Enter search and the F3 retry.
    ASSERT_EQ(Failures::instance().messages.size(), 3);
    for (const QString& m : Failures::instance().messages) {
        EXPECT_TRUE(m.startsWith(QLatin1String("ORA-00942"))) << m.toStdString();
    }
    // The retry edited the statement as the failed steps left it, through the markers again: one
    // WHERE line, no accumulation, the failed title click's order kept.
    EXPECT_EQ(afterRetry, (QStringList{QStringLiteral("SELECT * FROM ("), QStringLiteral("SELECT COD, NOME FROM SUMIRA"),
                                       QStringLiteral(")"), kW, QStringLiteral("WHERE Upper(\"NOME\") LIKE '%B%' "), kO,
                                       QStringLiteral("ORDER BY \"COD\"")}));
}

TEST_F(PredicateLookup, OpenFailureReachesTheCaller) {
    // The query fails before the dialog shows, so the exception leaves Open instead of reaching
    // the application's handler.
    EXPECT_THROW(gp2().Open(QStringLiteral("SELECT * FROM NAO_EXISTE"), 1, 1, 1, ui::pgWordSearch), rtl::EDatabaseError);
}

TEST_F(PredicateLookup, ResultFieldBeyondTheFieldsFailsOnAcceptance) {
    drive([&] { pressKey(gp2().DBGrid1, Qt::Key_Return); });
    // Field 9 of a four-field statement fails only when Enter accepts; the query is expected to be
    // closed afterwards.
    EXPECT_ANY_THROW(gp2().Open(kSql, 9, 1, 1, ui::pgWordSearch));
    EXPECT_FALSE(gp2().Query.active());
}

// Columns as wide as what they show while the window allows, the last one filling the rest; in a
// narrow window the widest column gives way first and its cut cells tell their text in a tooltip.
TEST_F(PredicateLookup, ColumnsFitTheirContentsWithinTheWindow) {
    // This name is far longer than any other, so column 1 becomes the widest column; the row is
    // deleted again after the lookup.
    database().exec(QStringLiteral("INSERT INTO MATERIAL VALUES (7, 'FRIGORÍFICO INDÚSTRIA DE EMBUTIDOS SÃO JOÃO "
                                   "S.A. FILIAL NORTE', 'EPI', NULL, 1, 1)"));
    TF_PesquisaGlobal2& d = gp2();
    const QSize before = d.size();
    struct Shape {
        QList<int> widths;
        int viewport = 0;
        int header = 0;
        bool scrollBar = false;
        QString tip;
    };
    Shape wide, narrow;
    const QString longName = QStringLiteral("FRIGORÍFICO INDÚSTRIA DE EMBUTIDOS SÃO JOÃO S.A. FILIAL NORTE");
    // processEvents runs first, so pending layout and column fitting are done before the widths
    // are read.
    auto measure = [&d] {
        QApplication::processEvents();
        Shape s;
        for (int c = 0; c < d.DBGrid1->model()->columnCount(); ++c) {
            s.widths << d.DBGrid1->columnWidth(c);
        }
        s.viewport = d.DBGrid1->viewport()->width();
        s.header = d.DBGrid1->horizontalHeader()->length();
        s.scrollBar = d.DBGrid1->horizontalScrollBar()->isVisible();
        return s;
    };
    drive([&] {
        d.resize(1100, 440);
        wide = measure();
        // Narrower than the name, whatever the search row above needs.
        d.DBGrid1->setFixedWidth(320);
        narrow = measure();
        // The cut name tells its whole text when the pointer rests on it.
        int row = 0;
        // The long name's row is searched for, because its place depends on the order the
        // statement returns.
        while (row < d.DBGrid1->model()->rowCount() && cellText(d.DBGrid1, row, 1) != longName) {
            ++row;
        }
        const QRect cell = d.DBGrid1->visualRect(d.DBGrid1->model()->index(row, 1));
        // A synthetic tooltip event at the cell's centre, with the global position mapped from
        // viewport coordinates.
        QHelpEvent help(QEvent::ToolTip, cell.center(), d.DBGrid1->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(d.DBGrid1->viewport(), &help);
        narrow.tip = QToolTip::text();
        d.DBGrid1->setMinimumWidth(0);
        d.DBGrid1->setMaximumWidth(QWIDGETSIZE_MAX);
        pressKey(d.DBGrid1, Qt::Key_Escape);
    });
    d.Open(kSql, 1, 2, 1, ui::pgWordSearch);
    // Restores the shared dialog's size and deletes row 7, so later tests see the six original
    // rows.
    d.resize(before);
    database().exec(QStringLiteral("DELETE FROM MATERIAL WHERE COD = 7"));

    const QFontMetrics fm(d.DBGrid1->font());
    ASSERT_EQ(wide.widths.size(), 4);
    EXPECT_GE(wide.widths[1], fm.horizontalAdvance(longName)) << "the name is whole in a wide window";
    EXPECT_GE(wide.widths[0], fm.horizontalAdvance(QStringLiteral("Código")));
    EXPECT_LT(wide.widths[0], 100) << "a code column is not as wide as a name";
    // The header's length equal to the viewport's width means no gap after the last column and no
    // overflow.
    EXPECT_EQ(wide.header, wide.viewport) << "the last column fills the grid";
    EXPECT_FALSE(wide.scrollBar);

    EXPECT_EQ(narrow.header, narrow.viewport) << "the columns stay within the window";
    EXPECT_FALSE(narrow.scrollBar);
    EXPECT_LT(narrow.widths[1], fm.horizontalAdvance(longName)) << "the widest column gives way";
    EXPECT_EQ(narrow.widths[0], wide.widths[0]) << "the narrow columns keep their width";
    EXPECT_EQ(narrow.tip, longName);
}

// Up and Down typed in the search box move the grid's row (and the query's); the box keeps the focus.
TEST_F(PredicateLookup, ArrowsInTheSearchBoxMoveTheGridsRow) {
    TF_PesquisaGlobal2& d = gp2();
    QList<int> rows;
    QList<bool> boxFocused;
    drive([&] {
        // Starting at row 0, Down, Down, Up and PageDown give rows 1, 2, 1 and then 5, the last of
        // six rows ordered by COD.
        for (const int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown}) {
            pressKey(d.Word_Search, key);
            rows << currentRow(d.DBGrid1);
            boxFocused << d.Word_Search->hasFocus();
        }
        // One more Up goes to row 4, code 5, which Enter in the grid then accepts.
        pressKey(d.Word_Search, Qt::Key_Up);
        pressKey(d.DBGrid1, Qt::Key_Return);
    });
    const rtl::Variant r = d.Open(kSql + QStringLiteral(" ORDER BY COD"), 1, 2, 1, ui::pgWordSearch);
    EXPECT_EQ(rows, (QList<int>{1, 2, 1, 5}));
    EXPECT_EQ(boxFocused, (QList<bool>{true, true, true, true}));
    EXPECT_EQ(r, rtl::Variant(5)) << "the row the arrows reached is the one accepted";
}

// The window keeps the size the user gave it, also for the next run of the library.
TEST_F(PredicateLookup, TheWindowRemembersItsSize) {
    TF_PesquisaGlobal2& d = gp2();
    const QSize before = d.size();
    // Adding to minimumSizeHint keeps the resize from being clamped by the layout's minimum.
    const QSize dado = d.minimumSizeHint() + QSize(77, 133);
    drive([&] {
        d.resize(dado);
        pressKey(d.DBGrid1, Qt::Key_Escape);
    });
    d.Open(kSql, 1, 2, 1, ui::pgWordSearch);
    EXPECT_EQ(d.size(), dado) << "closing keeps the size";
    // A dialog built after the close reads the stored size.
    TF_PesquisaGlobal2 next;
    EXPECT_EQ(next.size(), dado) << "a new dialog takes the stored size";
    // The file of stored window sizes is expected in the folder of the path held in
    // ZEPRA_SETTINGS.
    EXPECT_TRUE(ui::ArquivoDeJanelas().startsWith(QFileInfo(qEnvironmentVariable("ZEPRA_SETTINGS")).path()));
    d.resize(before);
    // The stored size is removed, so later dialogs start from their default size.
    QFile::remove(ui::ArquivoDeJanelas());
}

// ---- TF_PesquisaGlobal5 ----------------------------------------------------------------------

TEST_F(PredicateLookup, Global5OrderFieldTitleClickAndSearchButtonState) {
    TF_PesquisaGlobal5& d = gp5();
    QStringList afterOpen, afterTitle;
    QList<bool> buttonStates;
    QStringList operators;
    bool textSelected = false;
    // Text left in the box before Open, as a previous lookup leaves it.
    d.Word_Search->setText(QStringLiteral("left over"));  // the previous lookup's text
    drive([&] {
        textSelected = d.focusWidget() == d.Word_Search && d.Word_Search->selectedText() == QStringLiteral("left over");
        afterOpen = d.Query.sql();
        for (int i = 0; i < d.ComboBox2->count(); ++i) {
            operators << d.ComboBox2->itemText(i);
        }
        // Empty text leaves Localizar disabled; a typed x enables it and Backspace disables it
        // again.
        typeText(d.Word_Search, QString());
        buttonStates << d.B_Localiza->isEnabled();
        QTest::keyClicks(d.Word_Search, QStringLiteral("x"));
        buttonStates << d.B_Localiza->isEnabled();
        QTest::keyClick(d.Word_Search, Qt::Key_Backspace);
        buttonStates << d.B_Localiza->isEnabled();
        clickTitle(d.DBGrid1, 0);
        afterTitle = d.Query.sql();
        pressKey(d.DBGrid1, Qt::Key_Escape);
    });
    // The extra argument names the order field, with its spaces trimmed, so the first statement
    // orders by Nome.
    EXPECT_TRUE(rtl::VarIsNull(d.Open(kSql, 1, 2, 1, ui::pgWordSearch, QStringLiteral("  Nome "))));
    EXPECT_EQ(afterOpen, (base() + QStringList{kW, kO, QStringLiteral("ORDER BY \"Nome\"")}));
    // The title click on column 0 replaces the order with Código.
    EXPECT_EQ(afterTitle, (base() + QStringList{kW, kO, QStringLiteral("ORDER BY \"Código\"")}));
    EXPECT_EQ(buttonStates, (QList<bool>{false, true, false}));
    EXPECT_TRUE(textSelected) << "word-search style shows the search box focused, its text selected";
    EXPECT_EQ(operators, (QStringList{"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"}));
    EXPECT_EQ(d.Pesquisar1->text(), QStringLiteral("&Localizar"));
    EXPECT_EQ(d.Localizar1->text(), QStringLiteral("Localizar"));
    // TF_PesquisaGlobal2 captions differ: its Pesquisar1 reads Pesquisar and its Localizar1
    // carries an accelerator.
    EXPECT_EQ(gp2().Pesquisar1->text(), QStringLiteral("&Pesquisar"));
    EXPECT_EQ(gp2().Localizar1->text(), QStringLiteral("&Localizar"));
}

TEST_F(PredicateLookup, Global5SingleMatchAccepts) {
    TF_PesquisaGlobal5& d = gp5();
    drive([&] {
        d.ComboBox2->setCurrentText(QStringLiteral("Contendo"));
        typeText(d.Word_Search, QStringLiteral("porca"));
        pressKey(d.Word_Search, Qt::Key_Return);
    });
    // Contendo "porca" matches only Porca, so Enter accepts that single match and returns field 2,
    // Nome.
    EXPECT_EQ(d.Open(kSql, 2, 2, 1, ui::pgWordSearch, QString()), rtl::Variant("Porca"));
    EXPECT_TRUE(Failures::instance().messages.isEmpty());
}

TEST_F(PredicateLookup, Global5TwoMatchesStayOnTheFirstRowNoneStaysOpen) {
    TF_PesquisaGlobal5& d = gp5();
    bool openAfterTwo = false, openAfterNone = false;
    int rowAfterTwo = -1, rowsAfterNone = -1;
    bool focusStayed = false;
    drive([&] {
        d.ComboBox2->setCurrentText(QStringLiteral("Contendo"));
        typeText(d.Word_Search, QStringLiteral("ta"));  // BOTA DE BORRACHA, PARAFUSO SEXTAVADO
        // The row is moved down before the search; after the two-row search it is expected back at
        // row 0.
        QTest::keyClick(d.DBGrid1, Qt::Key_Down);
        pressKey(d.Word_Search, Qt::Key_Return);
        openAfterTwo = d.isVisible();
        rowAfterTwo = currentRow(d.DBGrid1);
        focusStayed = d.focusWidget() == d.Word_Search;
        typeText(d.Word_Search, QStringLiteral("zzz"));
        // The Localizar button searches like Enter; with no match, the dialog stays open over an
        // empty grid.
        QTest::mouseClick(d.B_Localiza, Qt::LeftButton);
        openAfterNone = d.isVisible();
        rowsAfterNone = visibleRows(d.DBGrid1);
        pressKey(d.Word_Search, Qt::Key_Escape);
    });
    EXPECT_TRUE(rtl::VarIsNull(d.Open(kSql, 1, 2, 1, ui::pgWordSearch, QStringLiteral("Nome"))));
    EXPECT_TRUE(openAfterTwo);
    EXPECT_EQ(rowAfterTwo, 0);
    EXPECT_TRUE(focusStayed) << "the silent abort skips the move to the grid";
    EXPECT_TRUE(openAfterNone);
    EXPECT_EQ(rowsAfterNone, 0);
    EXPECT_TRUE(Failures::instance().messages.isEmpty()) << Failures::instance().messages.join('\n').toStdString();
}

TEST_F(PredicateLookup, Global5RowidIsHiddenButCountedAndReturned) {
    TF_PesquisaGlobal5& d = gp5();
    QStringList fields;
    QString selected;
    bool rowidHidden = false;
    QList<bool> rowidHiddenAfterReopen;
    QString rowidName;
    drive([&] {
        for (int i = 0; i < d.ComboBox1->count(); ++i) {
            fields << d.ComboBox1->itemText(i);
        }
        selected = d.ComboBox1->currentText();
        rowidName = d.DBGrid1->model()->headerData(0, Qt::Horizontal).toString();
        // Column 0 is the ROWID column, which is expected hidden, and it is also left out of the
        // field list.
        rowidHidden = d.DBGrid1->isColumnHidden(0);
        // Every open hides it again: a search that leaves the dialog open, then a title click.
        d.ComboBox2->setCurrentText(QStringLiteral("Contendo"));
        typeText(d.Word_Search, QStringLiteral("ta"));
        // "ta" has two matches, so the dialog stays open after the grid is reopened.
        pressKey(d.Word_Search, Qt::Key_F3);
        rowidHiddenAfterReopen << (d.isVisible() && d.DBGrid1->isColumnHidden(0));
        clickTitle(d.DBGrid1, 2);
        rowidHiddenAfterReopen << (d.isVisible() && d.DBGrid1->isColumnHidden(0));
        d.ComboBox2->setCurrentText(QStringLiteral("Iniciado"));
        typeText(d.Word_Search, QStringLiteral("CAIXA"));
        // "CAIXA" matches one row, so the search accepts it and returns field 1, the ROWID; field
        // 3, Nome, is the searched field.
        pressKey(d.Word_Search, Qt::Key_F3);
    });
    const rtl::Variant r =
        d.Open(QStringLiteral("SELECT ROWID, COD \"Código\", NOME \"Nome\" FROM MATERIAL"), 1, 3, 1, ui::pgWordSearch, {});
    EXPECT_EQ(rowidName.toUpper(), QStringLiteral("ROWID"));
    EXPECT_EQ(fields, (QStringList{"Código", "Nome"}));
    EXPECT_EQ(selected, QStringLiteral("Nome"));
    EXPECT_TRUE(rowidHidden);
    EXPECT_EQ(rowidHiddenAfterReopen, (QList<bool>{true, true}));
    // Row 3's ROWID is read separately to compare with the result.
    db::Query rowid;
    rowid.setSql({QStringLiteral("SELECT ROWID FROM MATERIAL WHERE COD = 3")});
    rowid.open();
    EXPECT_FALSE(rtl::VarIsNull(r));
    EXPECT_EQ(r, rowid.field(0).value()) << "the ROWID of the single match is returned";
}

TEST_F(PredicateLookup, Global5KeyRowsThatDiffer) {
    TF_PesquisaGlobal5& d = gp5();
    // Enter in the field list accepts; Enter in the search box searches.
    bool searched = true;
    drive([&] {
        typeText(d.Word_Search, QStringLiteral("q"));
        pressKey(d.ComboBox1, Qt::Key_Return);
        // With an order field the statement has six lines (three wrapper lines, two markers, ORDER
        // BY); a search would add a WHERE line and make seven.
        searched = d.Query.sql().size() > 6;
    });
    // Enter in the field list accepts the first row, code 1, without searching.
    EXPECT_EQ(d.Open(kSql, 1, 2, 1, ui::pgWordSearch, QStringLiteral("Código")), rtl::Variant(1));
    EXPECT_FALSE(searched);

    // pgSingle: the grid has the focus, F3 does nothing, Enter accepts.
    bool gridFocused = false;
    QStringList afterF3;
    drive([&] {
        gridFocused = d.focusWidget() == d.DBGrid1;
        // The grid already has focus in pgSingle, so the keys are sent without focusing it.
        QTest::keyClick(d.DBGrid1, Qt::Key_F3);
        afterF3 = d.Query.sql();
        QTest::keyClick(d.DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(d.Open(kSql, 1, 2, 1, ui::pgSingle, QStringLiteral("Código")), rtl::Variant(1));
    EXPECT_TRUE(gridFocused);
    EXPECT_EQ(afterF3, (base() + QStringList{kW, kO, QStringLiteral("ORDER BY \"Código\"")}));
}

}  // namespace

// ---- What the operator reads: captions, hints, shortcuts and starting states of every lookup ----

namespace {

// One property of one named control: its caption, hint, shortcut or starting state.
struct Shown {
    QString control;
    QString what;  // "text", "hint", "key", "checked", "enabled"
    QString expected;
};

// An empty control name reads the window title.
QString shownValue(QWidget* dialog, const Shown& s) {
    if (s.control.isEmpty()) {
        return dialog->windowTitle();
    }
    // Actions are looked up before widgets, so a name used by both resolves to the action.
    if (auto* a = dialog->findChild<QAction*>(s.control)) {
        if (s.what == QLatin1String("key")) {
            return a->shortcut().toString();
        }
        if (s.what == QLatin1String("enabled")) {
            return a->isEnabled() ? "yes" : "no";
        }
        return a->text();
    }
    QWidget* w = dialog->findChild<QWidget*>(s.control);
    if (!w) {
        // A missing control shows as a readable value in the failure rather than as a null
        // dereference.
        return QStringLiteral("<missing>");
    }
    if (s.what == QLatin1String("hint")) {
        return w->toolTip();
    }
    if (s.what == QLatin1String("enabled")) {
        return w->isEnabled() ? "yes" : "no";
    }
    if (s.what == QLatin1String("checked")) {
        auto* b = qobject_cast<QAbstractButton*>(w);
        // A control that is not a button reads "no" for checked.
        return b && b->isChecked() ? "yes" : "no";
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return b->text();
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        return l->text();
    }
    return QStringLiteral("<no text>");
}

void expectShown(QWidget* dialog, const QList<Shown>& table) {
    for (const Shown& s : table) {
        EXPECT_EQ(shownValue(dialog, s), s.expected)
            << dialog->objectName().toStdString() << " " << s.control.toStdString() << " " << s.what.toStdString();
    }
}

// Captions and shortcuts shared by every lookup frame. The window title ends with a space.
const QList<Shown> kFrame = {
    {"", "text", "Pesquisa "},         {"B_OK", "text", "&OK"},     {"B_Cancela", "text", "&Cancela"},
    {"Pesquisar1", "key", "F3"},       {"OK1", "text", "OK"},        {"OK1", "key", "Return"},
    {"Cancela1", "text", "Cancela"},   {"Cancela1", "key", "Esc"},
};
// The case radios, with upper case checked at start.
const QList<Shown> kCaseRow = {
    {"RadioMaiuscula", "text", "&Maiúsculas"}, {"RadioMaiuscula", "checked", "yes"},
    {"RadioMinuscula", "text", "Mi&núsculas"}, {"RadioIdentico", "text", "&Idêntico"},
};

}  // namespace

TEST_F(PredicateLookup, CaptionsHintsAndShortcutsOfEveryLookup) {
    TF_PesquisaGlobal2 g2;
    expectShown(&g2, kFrame + kCaseRow + QList<Shown>{
        {"B_Pesquisa", "text", "&Pesquisar"}, {"B_Pesquisa", "enabled", "yes"}, {"Pesquisar1", "text", "&Pesquisar"},
        {"Localizar1", "text", "&Localizar"}, {"Localizar1", "key", "Return"}});
    EXPECT_TRUE(g2.ComboBox2->font().bold());
    EXPECT_TRUE(g2.DBGrid1->horizontalHeader()->font().bold());

    TF_PesquisaGlobal5 g5;
    expectShown(&g5, kFrame + kCaseRow + QList<Shown>{
        {"B_Localiza", "text", "&Localizar"}, {"B_Localiza", "hint", "Localiza um registro"},
        {"B_Localiza", "enabled", "no"}, {"Pesquisar1", "text", "&Localizar"}, {"Localizar1", "text", "Localizar"},
        {"Localizar1", "key", "Return"}});
    EXPECT_TRUE(g5.DBGrid1->horizontalHeader()->font().bold());

    // TF_PesquisaGlobal has no case radios, so only the frame and its mode radios are checked.
    ui::TF_PesquisaGlobal g;
    expectShown(&g, kFrame + QList<Shown>{
        {"B_Pesquisa", "text", "&Pesquisar"}, {"Pesquisar1", "text", "&Pesquisar"},
        {"Pesquisar2", "text", "&Localizar"}, {"Pesquisar2", "key", "Return"}, {"Label1", "text", "Modo de Pesquisa:"},
        {"RadioButton1", "text", "Conteúdo"}, {"RadioButton1", "checked", "yes"},
        {"RadioButton1", "hint", "Considera o conteúdo do campo para executar a pesquisa"},
        {"RadioButton2", "text", "Iniciado por"},
        {"RadioButton2", "hint", "Considera o início do campo para executar a pesquisa"},
        {"RadioButton3", "text", "Finalizado por"},
        {"RadioButton3", "hint", "Considera o final do campo para executar a pesquisa"}});
    EXPECT_TRUE(g.DBGrid1->horizontalHeader()->font().bold());

    ui::TF_PesquisaGlobal5Report r;
    expectShown(&r, kFrame + kCaseRow + QList<Shown>{
        {"B_Localiza", "text", "&Localizar"}, {"B_Localiza", "hint", "Localiza um registro"},
        {"B_Localiza", "enabled", "no"}, {"Pesquisar1", "text", "&Localizar"}, {"Localizar1", "text", "Localizar"},
        {"Localizar1", "key", "Return"}, {"chkAtivos", "text", "Ativos"}, {"chkAtivos", "checked", "yes"},
        {"chkInativos", "text", "Inativos"}, {"chkInativos", "checked", "no"},
        {"b_SelecionarTodos", "hint", "Selecionar Todos"}, {"b_DesmarcarTodos", "hint", "Desmarcar Todos"},
        {"b_InverterSelecao", "hint", "Inverter Seleção"}});
    QStringList operators;
    for (int i = 0; i < r.ComboBox2->count(); ++i) {
        operators << r.ComboBox2->itemText(i);
    }
    EXPECT_EQ(operators, (QStringList{"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"}));
    QStringList g2Operators;
    for (int i = 0; i < g2.ComboBox2->count(); ++i) {
        g2Operators << g2.ComboBox2->itemText(i);
    }
    // TF_PesquisaGlobal2 lists Contendo first, unlike TF_PesquisaGlobal5 and the report, which
    // start with Iniciado.
    EXPECT_EQ(g2Operators, (QStringList{"Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"}));
}
