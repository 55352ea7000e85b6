/*
 * Shared helpers for the lookup dialogs. They rewrite a query's SQL, held as a list of lines,
 * between a WHERE marker and an ORDER BY marker, and they build the search row, the toolbar and
 * the popup menus. They also attach behaviour to a grid through event filters parented to the
 * widget they watch, so Qt deletes each filter with its widget. placeWhereLine and placeTitleOrder
 * edit the same line list; placeWhereLine needs the WHERE marker present and expects the ORDER BY
 * marker after it. MenuKeys sends a key press from any watched child up the parent chain to the
 * nearest attached menu whose item has that shortcut.
 */
#include "ui/framework/C_PesquisaGlobalComum.h"

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "ui/framework/guard.h"
#include "ui/framework/query_model.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace ui::lookup {

// Scans from the end so the last occurrence wins; returns -1 when no line contains the marker, an
// empty list included.
int lastIndexContaining(const QStringList& lines, const QString& marker) {
    for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i) {
        if (lines[i].contains(marker)) {
            return i;
        }
    }
    return -1;
}

// Doubles any embedded double quote before wrapping, so a"b becomes "a""b" and stays one
// identifier.
QString quotedName(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Trims the value and doubles single quotes so it stays one SQL literal. The three word operators
// become LIKE patterns; any other text is used as the operator itself. Example: Iniciado with "
// O'Neil " gives LIKE 'O''Neil%' plus a trailing space.
QString Predicado(const QString& operador, const QString& valor) {
    QString v = rtl::Trim(valor);
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    if (operador == QLatin1String("Contendo")) {
        return QStringLiteral("LIKE '%") + v + QStringLiteral("%' ");
    }
    if (operador == QLatin1String("Iniciado")) {
        return QStringLiteral("LIKE '") + v + QStringLiteral("%' ");
    }
    if (operador == QLatin1String("Finalizado")) {
        return QStringLiteral("LIKE '%") + v + QStringLiteral("' ");
    }
    return operador + QStringLiteral(" '") + v + QStringLiteral("' ");
}

namespace {

// Accented letters and their plain forms, place by place: the column expression (TRANSLATE) and the
// typed value (semAcentos) use the same pairs, so both sides drop the same accents.
const QString kAcentuadas = QStringLiteral("ÁÀÂÃÄÅÉÈÊËÍÌÎÏÓÒÔÕÖÚÙÛÜÇÑÝáàâãäåéèêëíìîïóòôõöúùûüçñýÿ");
// Both strings must keep equal length and matching order: semAcentos maps by index, and TRANSLATE
// pairs characters by position too.
const QString kSemAcento = QStringLiteral("AAAAAAEEEEIIIIOOOOOUUUUCNYaaaaaaeeeeiiiiooooouuuucnyy");

}  // namespace

// Each character found in the accented list is replaced by the one at the same index in
// kSemAcento; characters not listed pass unchanged.
QString semAcentos(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (const qsizetype at = kAcentuadas.indexOf(c); at >= 0) {
            c = kSemAcento.at(at);
        }
    }
    return out;
}

// Replaces whatever lies between the last WHERE marker and the last ORDER BY marker with the
// marker and one fresh WHERE line at the same position.
void placeWhereLine(QStringList& lines, const QString& fieldName, const QString& operador, const QString& valor,
                    CaseMode mode, bool ignorarAcentos) {
    const int w = lastIndexContaining(lines, kWhereMarker);
    const int o = lastIndexContaining(lines, kOrderMarker);
    // Without the WHERE marker there is nowhere to put the condition, so it raises; the message
    // carries the index, -1.
    if (w < 0) {
        throw rtl::Exception(QStringLiteral("List index out of bounds (%1)").arg(w));
    }
    // Removes the marker and the previous WHERE line; the ORDER BY marker and its line stay.
    for (int n = o - w; n > 0; --n) {
        lines.removeAt(w);
    }
    QString value;
    QString column;
    // The column and the value get the same case change, so Upper and Lower match regardless of
    // case; Identical compares the text as typed.
    switch (mode) {
    case CaseMode::Upper:
        value = rtl::AnsiUpperCase(valor);
        column = QStringLiteral("Upper(") + quotedName(fieldName) + QLatin1Char(')');
        break;
    case CaseMode::Lower:
        value = rtl::AnsiLowerCase(valor);
        column = QStringLiteral("Lower(") + quotedName(fieldName) + QLatin1Char(')');
        break;
    case CaseMode::Identical:
        value = valor;
        column = quotedName(fieldName);
        break;
    }
    // Accents are dropped after the case change; the table lists both upper- and lower-case
    // letters, so either result is covered.
    if (ignorarAcentos) {
        value = semAcentos(value);
        column = QStringLiteral("TRANSLATE(") + column + QStringLiteral(", '") + kAcentuadas + QStringLiteral("', '") +
                 kSemAcento + QStringLiteral("')");
    }
    lines.insert(w, kWhereMarker);
    lines.insert(w + 1, QStringLiteral("WHERE ") + column + QLatin1Char(' ') + Predicado(operador, value));
}

// Cuts everything from the last ORDER BY marker to the end, then appends the marker and a fresh
// ORDER BY. With no marker the pair is simply appended, so a later call finds and replaces it.
void placeTitleOrder(QStringList& lines, const QString& fieldName) {
    const int o = lastIndexContaining(lines, kOrderMarker);
    if (o >= 0) {
        while (lines.size() > o) {
            lines.removeLast();
        }
    }
    lines.append(kOrderMarker);
    lines.append(QStringLiteral("ORDER BY ") + quotedName(fieldName));
}

// Pushes the override cursor on construction and pops it in the destructor, so it is restored when
// an exception leaves the scope too.
WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

// Iniciado comes first; the first three texts must stay spelled as Predicado expects, or they fall
// through to the plain operator form.
QStringList operatorsStartingIniciado() {
    return {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
            QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
            QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
}

// Each widget is parented to Panel1. Word_Search takes the stretch factor on the first line, and
// the options line ends in a stretch that keeps the radios packed to the left.
void SearchRow::build(QWidget* parent, const QStringList& operators) {
    Panel1 = new QWidget(parent);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Two lines: what is searched, then how; the search box keeps room for a few words.
    auto* lines = new QVBoxLayout(Panel1);
    lines->setContentsMargins(4, 4, 4, 4);
    lines->setSpacing(2);
    searchLine = new QHBoxLayout;
    optionsLine = new QHBoxLayout;
    lines->addLayout(searchLine);
    lines->addLayout(optionsLine);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(140);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(operators);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setMinimumWidth(160);
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMaiuscula->setChecked(true);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    chIgnorarAcentos = new QCheckBox(QStringLiteral("Ignorar &acentos"), Panel1);
    chIgnorarAcentos->setObjectName(QStringLiteral("chIgnorarAcentos"));
    chIgnorarAcentos->setToolTip(QStringLiteral("Encontra \"Química\" ao pesquisar \"quimica\""));
    searchLine->addWidget(ComboBox1);
    searchLine->addWidget(ComboBox2);
    searchLine->addWidget(Word_Search, 1);
    optionsLine->addWidget(RadioMaiuscula);
    optionsLine->addWidget(RadioMinuscula);
    optionsLine->addWidget(RadioIdentico);
    optionsLine->addSpacing(12);
    optionsLine->addWidget(chIgnorarAcentos);
    optionsLine->addStretch(1);
}

// Falls back to Identical whenever neither Maiúsculas nor Minúsculas is checked.
CaseMode SearchRow::caseMode() const {
    if (RadioMaiuscula->isChecked()) {
        return CaseMode::Upper;
    }
    if (RadioMinuscula->isChecked()) {
        return CaseMode::Lower;
    }
    return CaseMode::Identical;
}

// Reads the widgets at call time. The field name is ComboBox1's displayed text, quoted as is, so
// the combo must list names exactly as the SQL knows them.
void SearchRow::placeWhere(QStringList& lines) const {
    placeWhereLine(lines, ComboBox1->currentText(), ComboBox2->currentText(), Word_Search->text(), caseMode(),
                   chIgnorarAcentos->isChecked());
}

MenuKeys::MenuKeys(QWidget* root) : QObject(root), root_(root) {}

// Records the menu for dispatch and pops it at the right-click point. A second menu attached to
// the same carrier replaces the first in menus_, although both stay connected to the context-menu
// signal.
void MenuKeys::attach(QWidget* carrier, QMenu* menu) {
    menus_.insert(carrier, menu);
    carrier->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(carrier, &QWidget::customContextMenuRequested, menu,
                     [carrier, menu](const QPoint& pos) { menu->popup(carrier->mapToGlobal(pos)); });
}

// Only the root and the widget children existing at this call are filtered; widgets created later
// are not. Menus are skipped.
void MenuKeys::watchChildren() {
    root_->installEventFilter(this);
    const auto children = root_->findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (!qobject_cast<QMenu*>(w)) {
            w->installEventFilter(this);
        }
    }
}

// Handles only key presses on widgets; a true result from dispatch consumes the key before the
// widget sees it.
bool MenuKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        return dispatch(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
    }
    return false;
}

// Walks from the widget that got the key up to root, checking each level's attached menu. The
// nearest carrier wins, so a grid's menu overrides the dialog's for the same key.
bool MenuKeys::dispatch(QWidget* from, QKeyEvent* key) {
    int code = key->key();
    if (code == Qt::Key_Enter) {
        code = Qt::Key_Return;  // the keypad's Enter is Enter too
    }
    // The keypad modifier is cleared and Enter is folded into Return, so the keypad key matches a
    // Return shortcut.
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(code)));
    for (QWidget* w = from; w; w = w->parentWidget()) {
        if (QMenu* menu = menus_.value(w)) {
            const auto actions = menu->actions();
            for (QAction* a : actions) {
                if (!a->isSeparator() && a->shortcut() == pressed) {
                    if (a->isEnabled()) {
                        runGuarded([a] { a->trigger(); });
                    }
                    // A disabled item still owns its key: nothing else runs it.
                    return true;
                }
            }
        }
        if (w == root_) {
            break;
        }
    }
    return false;
}

QPushButton* toolButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);  // toolbar buttons never take the focus from the grid
    return b;
}

// WidgetShortcut binds the key to the menu widget alone, so from the dialog the action is reached
// only through MenuKeys::dispatch.
QAction* menuItem(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& key) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetShortcut);
    return a;
}

namespace {

// Shows the whole text of a cell in its tooltip when the cell cuts it.
class CutTextTip : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Answers tooltip events itself; any other help event goes to the base delegate.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        // The width the whole text needs (the style measures within the rectangle it is given).
        QStyleOptionViewItem whole = option;
        // A very wide rectangle lets sizeHint report the width of the unclipped text.
        whole.rect.setWidth(QWIDGETSIZE_MAX / 2);
        if (sizeHint(whole, index).width() > option.rect.width()) {
            QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view, option.rect);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
};

}  // namespace

// Read-only with single selection; wholeRows chooses between row and cell selection.
QTableView* makeLookupGrid(QWidget* parent, const QString& name, bool wholeRows) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(wholeRows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setHighlightSections(false);
    QFont bold = grid->horizontalHeader()->font();
    bold.setBold(true);
    grid->horizontalHeader()->setFont(bold);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->hide();
    grid->setItemDelegate(new CutTextTip(grid));
    return grid;
}

namespace {

class ColumnFitter : public QObject {
public:
    // The grid must already have its model, because only that model's reset and insert signals are
    // connected. Viewport resizes also trigger a refit.
    explicit ColumnFitter(QTableView* grid) : QObject(grid), grid_(grid) {
        grid->viewport()->installEventFilter(this);
        connect(grid->model(), &QAbstractItemModel::modelReset, this, &ColumnFitter::later);
        connect(grid->model(), &QAbstractItemModel::rowsInserted, this, &ColumnFitter::later);
    }

private:
    // After the view has laid out and read the rows it shows (it reads them on its own time).
    void later() {
        // pending_ merges every trigger before the queued call runs into a single fit.
        if (!pending_) {
            pending_ = true;
            QMetaObject::invokeMethod(this, &ColumnFitter::fit, Qt::QueuedConnection);
        }
    }

    void fit() {
        pending_ = false;
        // The rows in view are measured: read them first, as the view would on its own.
        QAbstractItemModel* model = grid_->model();
        const int rowHeight = std::max(1, grid_->verticalHeader()->defaultSectionSize());
        // Rows that fit in the viewport, plus one for a partly shown row.
        const int inView = grid_->viewport()->height() / rowHeight + 1;
        runGuarded([&] {
            // Fetches until those rows are loaded, the model can fetch no more, or a fetch adds
            // nothing.
            for (int rows = model->rowCount(); rows < inView && model->canFetchMore({}); rows = model->rowCount()) {
                model->fetchMore({});
                if (model->rowCount() == rows) {
                    break;
                }
            }
        });
        QHeaderView* header = grid_->horizontalHeader();
        std::vector<int> columns;
        std::vector<int> wanted;
        for (int c = 0; c < header->count(); ++c) {
            if (!grid_->isColumnHidden(c)) {
                columns.push_back(c);
                // (public as a view's, protected as a table's)
                const QAbstractItemView* view = grid_;
                // Each visible column wants the larger of its header hint and its content hint.
                wanted.push_back(std::max(header->sectionSizeHint(c), view->sizeHintForColumn(c)));
            }
        }
        if (columns.empty()) {
            return;
        }
        // The widest give way first: every column keeps its width up to a common cap, the largest
        // that lets the columns fit in the grid (never below what shows a few letters).
        const int room = grid_->viewport()->width();
        int cap = std::numeric_limits<int>::max();
        // The cap is applied only when the total is too wide. Narrow columns keep their width
        // while the rest can still share what is left evenly; the cap is that share. Example: room
        // 300, wanted 50, 100 and 400. 50×3 ≤ 300 leaves 250 for 2; 100×2 ≤ 250 leaves 150 for 1;
        // 400 > 150 stops, so widths are 50, 100 and 150.
        if (std::accumulate(wanted.begin(), wanted.end(), 0) > room) {
            std::vector<int> sorted = wanted;
            std::sort(sorted.begin(), sorted.end());
            int left = room;
            auto remaining = static_cast<int>(sorted.size());
            for (const int w : sorted) {
                if (w * remaining > left) {
                    break;
                }
                left -= w;
                --remaining;
            }
            // The floor of three minimum section widths can make the total exceed the room.
            cap = std::max(remaining > 0 ? left / remaining : left, header->minimumSectionSize() * 3);
        }
        // Stretch is off while sizing so resizeSection keeps the exact widths. Turning it back on
        // lets the last column fill any leftover space.
        header->setStretchLastSection(false);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            header->resizeSection(columns[i], std::min(wanted[i], cap));
        }
        header->setStretchLastSection(true);
    }

protected:
    // Returns false so the viewport still handles the resize itself.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            later();
        }
        return false;
    }

private:
    QTableView* grid_;
    bool pending_ = false;
};

class ArrowsToGrid : public QObject {
public:
    ArrowsToGrid(QLineEdit* box, QTableView* grid) : QObject(box), grid_(grid) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        const bool move = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_PageUp ||
                          key->key() == Qt::Key_PageDown;
        // Only plain Up, Down, PageUp and PageDown are forwarded; other keys and any modified key
        // stay with the line edit.
        if (!move || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        // The grid receives its own copy of the event. Returning true keeps the box from also
        // handling the key, while the focus stays in the box.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(grid_, &copy);
        return true;
    }

private:
    QTableView* grid_;
};

}  // namespace

void fitColumnsToContents(QTableView* grid) { new ColumnFitter(grid); }

void arrowsMoveGrid(QLineEdit* searchBox, QTableView* grid) { new ArrowsToGrid(searchBox, grid); }

namespace {

class GridDoubleClick : public QObject {
public:
    GridDoubleClick(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

protected:
    // Runs the action on a left double-click, then returns false so the view still processes the
    // click.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            runGuarded(action_);
        }
        return false;
    }

private:
    std::function<void()> action_;
};

}  // namespace

void onGridDoubleClick(QTableView* grid, const std::function<void()>& action) {
    grid->viewport()->installEventFilter(new GridDoubleClick(grid, action));
}

// Acts only when the query holds exactly one row. An empty query returns without calling accept.
// On reaching a second row it moves back to the first, syncs the view and calls rtl::Abort.
// Otherwise the single row is made current in the view before accept.
void acceptSingleMatch(QueryModel& model, const std::function<void()>& accept) {
    db::Query& q = model.query();
    if (q.isEmpty()) {
        return;
    }
    q.first();
    int count = 0;
    while (!q.eof()) {
        ++count;
        if (count == 2) {
            q.first();
            model.syncViewToQuery();
            rtl::Abort();
        }
        q.next();
    }
    q.first();
    model.syncViewToQuery();
    accept();
}

// These are the keys LookupFrame::build gives to menu items: Return for OK and the enter item,
// Escape for Cancela.
bool menuOwnsKey(const QKeyEvent* e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape;
}

// PopupMenu2's item also takes Return. Whichever menu is attached nearer to the focused widget
// therefore decides, through MenuKeys, what Return does.
void LookupFrame::build(QDialog* dialog, const QSize& size, const QString& enterItemName,
                        const QString& enterItemCaption) {
    dialog->setWindowTitle(QStringLiteral("Pesquisa "));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->resize(size);
    layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QWidget(dialog);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    toolBarLayout = new QHBoxLayout(ToolBar1);
    toolBarLayout->setContentsMargins(4, 4, 4, 4);
    B_OK = toolButton(ToolBar1, QStringLiteral("B_OK"), QStringLiteral("&OK"));
    B_Cancela = toolButton(ToolBar1, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));
    toolBarLayout->addWidget(B_OK);
    toolBarLayout->addWidget(B_Cancela);
    toolBarLayout->addStretch(1);
    layout->addWidget(ToolBar1);

    PopupMenu1 = new QMenu(dialog);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = menuItem(PopupMenu1, QStringLiteral("Pesquisar1"), QStringLiteral("&Pesquisar"), Qt::Key_F3);
    PopupMenu1->addSeparator();
    OK1 = menuItem(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"), Qt::Key_Return);
    Cancela1 = menuItem(PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"), Qt::Key_Escape);
    PopupMenu2 = new QMenu(dialog);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    enterItem = menuItem(PopupMenu2, enterItemName, enterItemCaption, Qt::Key_Return);
}

// When open fails the model is refreshed before rethrowing, so it resyncs with the query; the
// exception still reaches the caller.
void openQuery(QueryModel& model) {
    try {
        model.query().open();
    } catch (...) {
        model.refresh();
        throw;
    }
}

// Returns false for an inactive query. Otherwise it asks for the shortfall until n rows are
// fetched or everything is. Example: n = 2 with one row in the result fetches it, finds all
// fetched and returns false.
bool hasAtLeastRows(db::Query& q, int n) {
    if (!q.active()) {
        return false;
    }
    while (q.fetchedCount() < n && !q.allFetched()) {
        if (q.fetchMore(n - q.fetchedCount()) == 0 && q.allFetched()) {
            break;
        }
    }
    return q.fetchedCount() >= n;
}

}  // namespace ui::lookup
