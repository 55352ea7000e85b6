/*
 * Gives the lookup tests one database file per process holding a small MATERIAL table, opened as
 * "Data_Base", and one application object whose exception handler collects messages instead of
 * showing them. It also supplies helpers that drive edit boxes and grids with synthesized Qt key
 * and mouse events, then read back what the grid shows. sharedDb and Failures::instance each build
 * their object on the first call and never delete it, so both live for the whole run. The event
 * helpers deliver to widgets that should already be shown inside a running dialog.
 */
#include "ui/framework/tests/lookup_fixture.h"

#include "platform/core/exceptions.h"
#include "platform/oracle/engine.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace lookuptest {

LookupDb::LookupDb() : path_(dir_.filePath(QStringLiteral("lookup.db"))) {
    {
        oracle::OpenOptions options;
        options.create = true;
        auto conn = oracle::Connection::open(path_.toStdString(), options);
        // Row 3 carries a doubled quote and row 5 a NULL name, giving searches a quote to match
        // and a value LIKE never matches. Rows 4 and 6 have ATIVO 0.
        conn->executeScript(
            "CREATE TABLE MATERIAL (COD NUMBER, NOME VARCHAR2(60), GRUPO VARCHAR2(20), DATA_CAD DATE, "
            "PRECO NUMBER, ATIVO NUMBER);\n"
            "INSERT INTO MATERIAL VALUES (1, 'PARAFUSO SEXTAVADO', 'FERRAGEM', TO_DATE('15/01/2024','DD/MM/YYYY'), 1.5, 1);\n"
            "INSERT INTO MATERIAL VALUES (2, 'Porca', 'FERRAGEM', TO_DATE('02/03/2024','DD/MM/YYYY'), 0.25, 1);\n"
            "INSERT INTO MATERIAL VALUES (3, 'CAIXA D''AGUA', 'HIDRAULICA', TO_DATE('20/12/2023','DD/MM/YYYY'), 250, 1);\n"
            "INSERT INTO MATERIAL VALUES (4, 'Luva Térmica', 'EPI', TO_DATE('05/05/2024','DD/MM/YYYY'), 12.5, 0);\n"
            "INSERT INTO MATERIAL VALUES (5, NULL, 'EPI', TO_DATE('06/05/2024','DD/MM/YYYY'), 3, 1);\n"
            "INSERT INTO MATERIAL VALUES (6, 'BOTA DE BORRACHA', 'EPI', TO_DATE('07/05/2024','DD/MM/YYYY'), 89.9, 0);\n");
    }
    db_ = std::make_unique<db::Database>(QStringLiteral("Data_Base"));
    db_->params() << QStringLiteral("SERVER NAME=") + path_;
    db_->open();
}

LookupDb::~LookupDb() { db_->close(); }

void LookupDb::exec(const QString& sql) {
    db::Query q;
    q.setSql({sql});
    q.execSQL();
}

LookupDb& sharedDb() {
    // Allocated once and never freed, so the database outlives any function-local dialogs that
    // still use it, whatever the order of static destruction.
    static auto* db = new LookupDb;
    return *db;
}

Failures& Failures::instance() {
    static Failures* f = [] {
        auto* created = new Failures;
        // Becomes the current application, and its handler appends each exception's text to
        // messages instead of showing it.
        app::Application::setCurrent(&created->app);
        // An rtl::Exception contributes its own message; any other std::exception falls back to
        // what(), read as UTF-8.
        created->app.setExceptionHandler([created](const std::exception& e) {
            if (auto* r = dynamic_cast<const rtl::Exception*>(&e)) {
                created->messages << r->message();
            } else {
                created->messages << QString::fromUtf8(e.what());
            }
        });
        return created;
    }();
    return *f;
}

void pressKey(QWidget* w, int key) {
    w->setFocus();
    QTest::keyClick(w, static_cast<Qt::Key>(key));
}

void typeText(QWidget* w, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(w);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // The old text is selected and deleted with Backspace, so the box reacts as it would to
    // typing. An empty text leaves the box empty.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (const QChar c : text) {
        // ASCII characters go through keyClick with their own key code.
        if (c.unicode() < 128) {
            QTest::keyClick(edit, c.toLatin1());
        } else {
            // Letters outside ASCII arrive as typed text with no key code of their own.
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

void clickTitle(QTableView* grid, int column) {
    QHeaderView* header = grid->horizontalHeader();
    // sectionViewportPosition accounts for horizontal scrolling; adding half the section size aims
    // at the middle of the title, at half the header's height.
    const QPoint pos(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pos);
}

void clickCell(QTableView* grid, int row, int column) {
    const QRect r = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

void doubleClickCell(QTableView* grid, int row, int column) {
    const QRect r = grid->visualRect(grid->model()->index(row, column));
    // The platform delivers a double click as press, release, double-click press, release.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

int visibleRows(QTableView* grid) {
    // Every pending batch is fetched first, so the count covers the whole result and not only the
    // rows loaded so far.
    while (grid->model()->canFetchMore({})) {
        grid->model()->fetchMore({});
    }
    return grid->model()->rowCount();
}

QString cellText(QTableView* grid, int row, int column) {
    return grid->model()->index(row, column).data().toString();
}

// Gives -1 when the grid has no current index.
int currentRow(QTableView* grid) { return grid->currentIndex().row(); }

}  // namespace lookuptest
