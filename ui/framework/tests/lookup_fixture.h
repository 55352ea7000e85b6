#pragma once
// Support for the lookup dialog tests: a real database file with a small material table reachable
// as "Data_Base", an application whose exception handler records what reaches it, and real
// mouse and key events on grids.
// Thread contract: main thread only.

#include "platform/app/application.h"
#include "platform/db/db.h"
#include "testing/helpers.h"

#include <QStringList>
#include <memory>

class QTableView;
class QWidget;

namespace lookuptest {

// MATERIAL(COD, NOME, GRUPO, DATA_CAD, PRECO, ATIVO) with six rows (one NOME null, one with a quote).
class LookupDb {
public:
    LookupDb();
    ~LookupDb();
    void exec(const QString& sql);
    QString path() const { return path_; }

private:
    ztest::TempDir dir_;
    QString path_;
    std::unique_ptr<db::Database> db_;
};

// One database for the whole run (the dialogs, like the library's, live for the whole run too).
LookupDb& sharedDb();

// The application object of the tests; failures reaching its handler are recorded here.
struct Failures {
    static Failures& instance();
    app::Application app;
    QStringList messages;
};

// Real events.
void pressKey(QWidget* w, int key);                      // focuses w, then the key
void typeText(QWidget* w, const QString& text);          // replaces the text as typed
void clickTitle(QTableView* grid, int column);           // left click on the column title
void clickCell(QTableView* grid, int row, int column);
void doubleClickCell(QTableView* grid, int row, int column);

// What the grid shows.
int visibleRows(QTableView* grid);
QString cellText(QTableView* grid, int row, int column);
int currentRow(QTableView* grid);

}  // namespace lookuptest
