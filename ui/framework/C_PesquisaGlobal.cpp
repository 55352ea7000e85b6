/*
 * Implements the title-click sort for any grid over a query, and the single-parameter lookup
 * dialog TF_PesquisaGlobal. OrdenarGrid splits the statement at its first "where" and "order by",
 * rebuilds it with a new order clause, carries the bind parameters across and reopens it, falling
 * back to the old text if that fails. The dialog owns Query and a QueryModel over it, and
 * Query.afterOpen refreshes the model after every open. Open shows the dialog, runs FormShow,
 * waits in exec, copies the accepted row into Results and closes Query on every way out. Each
 * search fills :WordSearch through setSearchParameter before the query is reopened.
 */
#include "ui/framework/C_PesquisaGlobal.h"

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "ui/framework/C_PesquisaGlobalComum.h"
#include "ui/framework/guard.h"
#include "ui/framework/janelas.h"
#include "ui/framework/idioma.h"
#include "ui/framework/query_model.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ui {

namespace {

// Each kept parameter is written back onto the statement's parameter of the same name. Names the
// new statement lacks are skipped (findParam gives null), so only matching parameters get their
// old values back.
void restoreParams(db::Query& q, const db::Params& kept) {
    for (int i = 0; i < kept.count(); ++i) {
        if (db::Param* p = q.findParam(kept[i].name())) {
            *p = kept[i];
        }
    }
}

}  // namespace

void OrdenarGrid(QTableView& grid, int column) {
    lookup::WaitCursor hourglass;
    // Only grids backed by a QueryModel can be sorted. Any other grid, or a column with no field
    // behind it (fieldOfColumn below 0), is left as it is.
    auto* model = dynamic_cast<QueryModel*>(grid.model());
    if (!model) {
        return;
    }
    db::Query& q = model->query();
    const int field = model->fieldOfColumn(column);
    if (field < 0) {
        return;
    }
    const QString quoted = lookup::quotedName(q.field(field).fieldName());

    // Each line is joined with a trailing line break, so the text always ends in one; lastBreak
    // below points at it and closes the last clause.
    const QStringList oldLines = q.sql();
    QString text;
    for (const QString& line : oldLines) {
        text += line + QLatin1Char('\n');
    }
    // The parameters are copied before the statement is replaced, so the caller's bound values can
    // be put back after setSql.
    const bool hasParams = q.params().count() > 0;
    db::Params kept;
    if (hasParams) {
        kept = q.params();
    }

    // ASCII-only lower case keeps every position of the text.
    const QString lower = rtl::LowerCase(text);
    const qsizetype w = lower.indexOf(QLatin1String("where"));
    const qsizetype o = lower.indexOf(QLatin1String("order by"));
    const qsizetype lastBreak = text.size() - 1;  // the final line break

    // Everything before the first "where" is kept verbatim, line breaks included; with no "where",
    // everything before "order by" is kept.
    QString head;
    if (w >= 0) {
        head = text.left(w);
    } else if (o >= 0) {
        head = text.left(o);
    } else {
        head = text;
    }
    QString condition;
    if (w >= 0) {
        // w + 6 skips "where" and the character after it, and the condition runs up to "order by"
        // or the final break. Example: for the lines "select * from T" and "where A = :p", w is
        // 16, the condition starts at 22 and is "A = :p".
        const qsizetype from = w + 6;
        const qsizetype to = o >= 0 ? o : lastBreak;
        if (to > from) {
            condition = text.mid(from, to - from);
        }
    }
    QString oldOrder;
    if (o >= 0) {
        const qsizetype from = o + 9;
        if (lastBreak > from) {
            oldOrder = text.mid(from, lastBreak - from);
        }
    }

    QString newText = head;
    if (!condition.isEmpty()) {
        newText += QStringLiteral(" where ") + rtl::Trim(condition);
    }
    // The direction flips only when this column's exact ascending clause is present. The first
    // click gives ASC and the next click on the same title gives DESC. The click after that gives
    // ASC again, because the DESC text no longer matches.
    const QString direction = text.contains(QStringLiteral(" order by ") + quoted + QStringLiteral(" ASC /* ORDER ASC */"))
                                  ? QStringLiteral(" DESC /* ORDER DESC */")
                                  : QStringLiteral(" ASC /* ORDER ASC */");
    // If the old clause is exactly the quoted name with no direction, the new text gets no order
    // clause, and the rows come back in the statement's own order.
    if (oldOrder != quoted) {
        newText += QStringLiteral(" order by ") + quoted + direction;
    }

    // The rewrite goes in as one line. The next sort joins it back with a final break, so the
    // parsing above sees the same shape again.
    q.close();
    q.setSql(QStringList{newText});
    if (hasParams) {
        restoreParams(q, kept);
    }
    // The parameters are restored after setSql and before open, so the reopened statement binds
    // the same values.
    try {
        q.open();
        model->refresh();
    } catch (const rtl::EAbort&) {
        throw;
    } catch (...) {
        model->refresh();
        QMessageBox box(QMessageBox::Critical, Titulo(TituloDialogo::Erro), QStringLiteral("Erro no filtro!"),
                        QMessageBox::Ok, grid.window());
        box.setObjectName(QStringLiteral("ErroNoFiltro"));
        box.exec();
        q.close();
        q.setSql(oldLines);
        if (hasParams) {
            restoreParams(q, kept);
        }
        q.open();
        model->refresh();
        rtl::Abort();
    }
}

// Lays out the shared lookup frame, the search row (text box, three match modes, search button)
// and the grid, then wires the model to Query. RadioButton1 starts checked, so content matching is
// the default mode.
TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
    lookup::LookupFrame frame;
    frame.build(this, QSize(680, 440), QStringLiteral("Pesquisar2"), QStringLiteral("&Localizar"));
    QVBoxLayout* layout = frame.layout;
    lookup::adoptFrame(this, frame, Pesquisar2, &TF_PesquisaGlobal::Pesquisar2Click);
    LembrarTamanho(this);  // the size the user gave it last time

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(4, 4, 4, 4);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Label1 = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    RadioButton1 = new QRadioButton(QStringLiteral("Conteúdo"), Panel1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setToolTip(QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Iniciado por"), Panel1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setToolTip(QStringLiteral("Considera o início do campo para executar a pesquisa"));
    RadioButton3 = new QRadioButton(QStringLiteral("Finalizado por"), Panel1);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton3->setToolTip(QStringLiteral("Considera o final do campo para executar a pesquisa"));
    B_Pesquisa = new QPushButton(QStringLiteral("&Pesquisar"), Panel1);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    // Because the button is not auto-default, it never becomes the dialog's default button when it
    // takes focus, and Enter is left to the dialog.
    B_Pesquisa->setAutoDefault(false);
    row->addWidget(Word_Search, 1);
    row->addWidget(Label1);
    row->addWidget(RadioButton1);
    row->addWidget(RadioButton2);
    row->addWidget(RadioButton3);
    row->addWidget(B_Pesquisa);
    layout->addWidget(Panel1);

    DBGrid1 = lookup::makeLookupGrid(this, QStringLiteral("DBGrid1"));
    layout->addWidget(DBGrid1, 1);
    DataSource1 = new QueryModel(Query, this);
    DataSource1->attachView(DBGrid1);
    lookup::fitColumnsToContents(DBGrid1);
    lookup::arrowsMoveGrid(Word_Search, DBGrid1);
    Query.name = QStringLiteral("Query");
    Query.afterOpen = [this](db::Query&) { DataSource1->refresh(); };

    // The grid carries the dialog's menu, the search row its own; the form carries none.
    auto* keys = new lookup::MenuKeys(this);
    keys->attach(DBGrid1, PopupMenu1);
    keys->attach(Panel1, PopupMenu2);
    keys->watchChildren();

    connectGuarded(B_Pesquisa, &QPushButton::clicked, this, [this] { B_PesquisaClick(); });
    lookup::onGridDoubleClick(DBGrid1, [this] { DBGrid1DblClick(); });
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { runGuarded([this, column] { DBGrid1TitleClick(column); }); });
}

TF_PesquisaGlobal::~TF_PesquisaGlobal() {
    // The callback is cleared before the close, so nothing on Query reaches the model of a dialog
    // that is being destroyed.
    Query.afterOpen = nullptr;
    Query.close();
}

// The steps run in a fixed order: show and activate, then FormShow opens the query, then exec
// waits for the user.
rtl::Variant TF_PesquisaGlobal::Open() {
    show();
    activateWindow();
    runGuarded([this] { FormShow(); });
    const int result = exec();

    // Its destructor runs on every exit below, whether by return or by throw, so the grid is left
    // empty for the next lookup.
    struct CloseAtEnd {
        TF_PesquisaGlobal* d;
        ~CloseAtEnd() {
            d->Query.close();
            d->DataSource1->refresh();
        }
    } closer{this};

    if (result != QDialog::Accepted) {
        return rtl::Variant::null();
    }
    const int n = Query.fieldCount();
    // The message carries the 0-based index; ResultField 5 on a four-field query reports (4).
    if (ResultField < 1 || ResultField > n) {
        throw rtl::Exception(QStringLiteral("List index out of bounds (%1)").arg(ResultField - 1));
    }
    const bool empty = Query.isEmpty();
    // Results is resized to the field count and filled with Null, so an accepted empty result
    // gives Null for every field. On cancel this line is not reached, and Results keeps the
    // previous accepted row.
    Results.assign(static_cast<size_t>(n), rtl::Variant::null());
    if (!empty) {
        for (int i = 0; i < n; ++i) {
            Results[static_cast<size_t>(i)] = Query.field(i).value();
        }
    }
    return Results[static_cast<size_t>(ResultField - 1)];
}

// Reads only what the last accepted Open stored. Before any acceptance Results is empty, so every
// index throws.
rtl::Variant TF_PesquisaGlobal::GetResults(int index) const {
    if (index < 1 || index > static_cast<int>(Results.size())) {
        throw rtl::Exception(QStringLiteral("List index out of bounds (%1)").arg(index - 1));
    }
    return Results[static_cast<size_t>(index - 1)];
}

void TF_PesquisaGlobal::setSearchParameter() {
    // Every letter, accented ones too: the caller compares the pattern with an upper-cased column.
    const QString text = rtl::Trim(rtl::AnsiUpperCase(Word_Search->text()));
    QString pattern;
    // Example with the text " abc": content mode gives "%ABC%", starts-with gives "ABC%",
    // ends-with gives "%ABC". An empty box in content mode gives "%%". The last branch also covers
    // the case where no button is checked.
    if (RadioButton1->isChecked()) {
        pattern = QLatin1Char('%') + text + QLatin1Char('%');
    } else if (RadioButton2->isChecked()) {
        pattern = text + QLatin1Char('%');
    } else {
        pattern = QLatin1Char('%') + text;
    }
    // Query must declare :WordSearch. Callers close and reopen the query after this so that the
    // new value applies.
    Query.paramByName(QStringLiteral("WordSearch")).setAsString(pattern);
}

// Runs on each showing. In word-search mode it shows the search row and binds a pattern built from
// the just-cleared box. Otherwise it hides the row, and :WordSearch keeps whatever the caller
// bound.
void TF_PesquisaGlobal::FormShow() {
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    if (WordSearch) {
        Panel1->show();
        Word_Search->setFocus();
        setSearchParameter();
    } else {
        Panel1->hide();
        DBGrid1->setFocus();
    }
    // The query is closed first so the open below runs again with the current parameter.
    Query.close();
    lookup::openQuery(*DataSource1);
}

// Order matters: the parameter is set before the close and the reopen that run the statement with
// it.
void TF_PesquisaGlobal::B_PesquisaClick() {
    setSearchParameter();
    Query.close();
    lookup::openQuery(*DataSource1);
}

void TF_PesquisaGlobal::B_OKClick() { done(QDialog::Accepted); }
void TF_PesquisaGlobal::B_CancelaClick() { done(QDialog::Rejected); }
void TF_PesquisaGlobal::DBGrid1DblClick() { B_OKClick(); }
void TF_PesquisaGlobal::DBGrid1TitleClick(int column) { OrdenarGrid(*DBGrid1, column); }
void TF_PesquisaGlobal::Pesquisar1Click() { B_PesquisaClick(); }
void TF_PesquisaGlobal::OK1Click() { B_OKClick(); }
void TF_PesquisaGlobal::Cancela1Click() { B_CancelaClick(); }

// The toolbar search also moves focus to the grid, so the found rows can be browsed at once.
void TF_PesquisaGlobal::Pesquisar2Click() {
    B_PesquisaClick();
    DBGrid1->setFocus();
}

// Keys that a popup menu claims are consumed here, so QDialog's default key handling, such as
// Escape closing the dialog, does not also act on them.
void TF_PesquisaGlobal::keyPressEvent(QKeyEvent* e) {
    if (lookup::menuOwnsKey(e)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace ui
