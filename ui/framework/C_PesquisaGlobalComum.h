#pragma once
// Pieces shared by the lookup dialogs: the statement-line markers and the predicate text, the
// search row with its field, operator and case controls, menu shortcuts scoped to the control that
// carries the menu, and the hourglass cursor.
// Thread contract: main thread only.

#include "platform/app/application.h"
#include "platform/db/db.h"

#include <QAction>
#include <QHash>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QHBoxLayout;
class QSize;
class QVBoxLayout;
class QKeySequence;
class QPushButton;
class QTableView;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QRadioButton;
class QWidget;

namespace ui {

class QueryModel;

// Search row shown (pgWordSearch) or not (pgSingle).
enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

namespace lookup {

inline const QString kWhereMarker = QStringLiteral("/* Clausula WHERE */");
inline const QString kOrderMarker = QStringLiteral("/* Clausula ORDER BY */");

// Index of the last entry whose text contains marker; -1 when none does.
int lastIndexContaining(const QStringList& lines, const QString& marker);

// A column name as a double-quoted identifier, embedded double quotes doubled.
QString quotedName(const QString& name);

// The predicate for an operator of the list and a typed value. The value becomes one string literal
// (trimmed, single quotes doubled), so it can never change the statement's structure. Ends with a blank.
QString Predicado(const QString& operador, const QString& valor);

enum class CaseMode { Upper, Lower, Identical };

// The text with its accented letters replaced by the plain ones ("Química" -> "Quimica"), letter by
// letter as the accent-free column expression of a search replaces them.
QString semAcentos(const QString& text);

// Replaces the WHERE line below the WHERE marker (the order lines stay) by the line for this field,
// operator, value and case choice; with semAcentos the column and the value are compared without
// their accents (the column through TRANSLATE). Upper and lower case change every letter, accented
// ones too, as the database's Upper and Lower do. Raises when the markers are missing.
void placeWhereLine(QStringList& lines, const QString& fieldName, const QString& operador, const QString& valor,
                    CaseMode mode, bool semAcentos = false);

// Drops everything from the ORDER BY marker on and orders by the column.
void placeTitleOrder(QStringList& lines, const QString& fieldName);

// Hourglass for the life of the object.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The search row of the predicate dialogs: field list, operator list, value and case choice.
struct SearchRow {
    QWidget* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    QCheckBox* chIgnorarAcentos = nullptr;  // "Ignorar &acentos": "quimica" finds "Química"
    QHBoxLayout* searchLine = nullptr;      // field, operator, value (and the dialog's search button)
    QHBoxLayout* optionsLine = nullptr;     // case choice, accents (and the dialog's own options)

    // Builds the controls as children of parent (not yet placed in a layout but Panel1's own).
    void build(QWidget* parent, const QStringList& operators);
    CaseMode caseMode() const;
    // Replaces the WHERE line for the current field, operator, value and case choice.
    void placeWhere(QStringList& lines) const;
};

// Operators of the dialogs whose list starts with "Iniciado".
QStringList operatorsStartingIniciado();

// Menu shortcuts by scope: a key goes to the menu of the control that has it, or of the nearest
// control around it that carries a menu; the first enabled item with that shortcut runs, through
// the event guard. The items' own shortcuts are for display only (the menus are never in a menu bar).
class MenuKeys : public QObject {
public:
    explicit MenuKeys(QWidget* root);
    // carrier's context menu is menu; its shortcuts apply inside carrier.
    void attach(QWidget* carrier, QMenu* menu);
    // Watches every widget below root (call after the controls exist).
    void watchChildren();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool dispatch(QWidget* from, QKeyEvent* key);
    QWidget* root_;
    QHash<QWidget*, QMenu*> menus_;
};

// A toolbar button that never takes the focus (the grid keeps it).
QPushButton* toolButton(QWidget* parent, const QString& name, const QString& caption);
// A menu item whose shortcut is shown in the menu; MenuKeys runs it.
QAction* menuItem(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& key);
// The read-only lookup grid: bold clickable titles; a cell cursor, or whole rows selected. A cell
// whose text is cut shows the whole text in its tooltip.
QTableView* makeLookupGrid(QWidget* parent, const QString& name, bool wholeRows = false);

// Sizes the grid's columns to their contents (title and the rows in view) whenever its rows are read
// again or it changes width: while the contents are wider than the grid the widest columns give way
// first, and the last column stretches to fill what is left. Call once the grid has its model.
void fitColumnsToContents(QTableView* grid);

// Up, Down, Page Up and Page Down typed in the search box move the grid's current row; the focus
// stays in the box.
void arrowsMoveGrid(QLineEdit* searchBox, QTableView* grid);

// A double click anywhere in the grid's rows area, also below the last row or on an empty grid,
// runs action through the event guard (a view reports double clicks on cells only).
void onGridDoubleClick(QTableView* grid, const std::function<void()>& action);

// After a search: exactly one row runs accept; two or more put the query (and grid) on the first
// row and end the action with a silent abort; no row does nothing.
void acceptSingleMatch(QueryModel& model, const std::function<void()>& accept);

// Enter and Esc belong to the menus: true when the dialog must not act on the key itself.
bool menuOwnsKey(const QKeyEvent* e);

// What every lookup dialog has: caption "Pesquisa ", modality, the toolbar with OK and Cancela on
// top of the dialog's layout, the form's menu (search F3, OK Enter, Cancela Esc) and the search
// row's menu with its one Enter item.
struct LookupFrame {
    QVBoxLayout* layout = nullptr;
    QWidget* ToolBar1 = nullptr;
    QHBoxLayout* toolBarLayout = nullptr;
    QPushButton* B_OK = nullptr;
    QPushButton* B_Cancela = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* enterItem = nullptr;

    void build(QDialog* dialog, const QSize& size, const QString& enterItemName, const QString& enterItemCaption);
};

// Hands the frame's controls to the dialog's members of the same names and wires what every lookup
// dialog does with them: OK and Cancela (buttons and menu items), the search item, and the search
// row's Enter item, which goes to `enterItem` and runs `onEnter`.
template <class Dialog>
void adoptFrame(Dialog* d, const LookupFrame& f, QAction*& enterItem, void (Dialog::*onEnter)()) {
    d->ToolBar1 = f.ToolBar1;
    d->B_OK = f.B_OK;
    d->B_Cancela = f.B_Cancela;
    d->PopupMenu1 = f.PopupMenu1;
    d->Pesquisar1 = f.Pesquisar1;
    d->OK1 = f.OK1;
    d->Cancela1 = f.Cancela1;
    d->PopupMenu2 = f.PopupMenu2;
    enterItem = f.enterItem;
    app::connectGuarded(f.B_OK, &QPushButton::clicked, d, &Dialog::B_OKClick);
    app::connectGuarded(f.B_Cancela, &QPushButton::clicked, d, &Dialog::B_CancelaClick);
    app::connectGuarded(f.Pesquisar1, &QAction::triggered, d, &Dialog::Pesquisar1Click);
    app::connectGuarded(f.OK1, &QAction::triggered, d, &Dialog::OK1Click);
    app::connectGuarded(f.Cancela1, &QAction::triggered, d, &Dialog::Cancela1Click);
    app::connectGuarded(f.enterItem, &QAction::triggered, d, onEnter);
}

// Opens the model's query; when the open fails the grid empties (no stale rows or titles) and the
// error travels on.
void openQuery(QueryModel& model);

// True when the open query has at least n rows (reads no more rows than needed).
bool hasAtLeastRows(db::Query& q, int n);

}  // namespace lookup
}  // namespace ui
