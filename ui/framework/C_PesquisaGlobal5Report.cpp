/*
 * Implements TF_PesquisaGlobal5Report, a standalone lookup that returns a list of strings rather
 * than one value. The caller fills parametrosPesquisa and calls Open, which binds the query's
 * fields to the grid's fixed columns through binding_, runs FormShow (which searches once) and
 * waits in exec; fillResult then reads the current row or, with multiple selection, the ticked
 * rows. Each search rebuilds the statement through MontarSql, adds the search row's condition and
 * the active/inactive line, and reopens the query. Ticks live in the query's cached SEL values and
 * change through clicks, double clicks and the three selection buttons.
 */
#include "ui/framework/C_PesquisaGlobal5Report.h"

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "ui/framework/guard.h"
#include "ui/framework/janelas.h"
#include "ui/framework/idioma.h"
#include "ui/framework/query_model.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace ui {

namespace {

// Used for both the active and inactive palette groups, so a selected row keeps the same colour
// when focus leaves the grid.
const QColor kSelectedBackground(10, 36, 106);

// These buttons are flat, never take focus and are not auto-default. Clicking one leaves focus
// where it was, and Enter never presses it.
QPushButton* flatButton(QWidget* parent, const QString& name, const QString& hint) {
    auto* b = new QPushButton(hint, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setFlat(true);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    lookup::LookupFrame frame;
    frame.build(this, QSize(760, 480), QStringLiteral("Localizar1"), QStringLiteral("Localizar"));
    QVBoxLayout* layout = frame.layout;
    lookup::adoptFrame(this, frame, Localizar1, &TF_PesquisaGlobal5Report::Localizar1Click);
    LembrarTamanho(this);  // the size the user gave it last time
    Pesquisar1->setText(QStringLiteral("&Localizar"));
    B_Localiza = lookup::toolButton(ToolBar1, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"));
    B_Localiza->setToolTip(QStringLiteral("Localiza um registro"));
    B_Localiza->setEnabled(false);
    // Inserted at position 2 of the toolbar row built by the frame.
    frame.toolBarLayout->insertWidget(2, B_Localiza);

    // The same search row as the predicate dialogs, with Iniciado first in the operator list. The
    // Ativos and Inativos boxes join its options line, with Ativos ticked by default.
    row_.build(this, lookup::operatorsStartingIniciado());
    Panel1 = row_.Panel1;
    ComboBox1 = row_.ComboBox1;
    ComboBox2 = row_.ComboBox2;
    Word_Search = row_.Word_Search;
    RadioMaiuscula = row_.RadioMaiuscula;
    RadioMinuscula = row_.RadioMinuscula;
    RadioIdentico = row_.RadioIdentico;
    chIgnorarAcentos = row_.chIgnorarAcentos;
    pnlAtivo = new QWidget(Panel1);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    auto* ativo = new QHBoxLayout(pnlAtivo);
    ativo->setContentsMargins(0, 0, 0, 0);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    ativo->addWidget(chkAtivos);
    ativo->addWidget(chkInativos);
    row_.optionsLine->addWidget(pnlAtivo);
    layout->addWidget(Panel1);

    cxGrid1 = new QWidget(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto* gridLayout = new QVBoxLayout(cxGrid1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    cxGrid1DBTableView1 = lookup::makeLookupGrid(cxGrid1, QStringLiteral("cxGrid1DBTableView1"), true);
    cxGrid1DBTableView1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    QPalette pal = cxGrid1DBTableView1->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, kSelectedBackground);
        pal.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    cxGrid1DBTableView1->setPalette(pal);
    gridLayout->addWidget(cxGrid1DBTableView1);
    layout->addWidget(cxGrid1, 1);

    pnlMultiplasSelecao = new QWidget(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    auto* multi = new QHBoxLayout(pnlMultiplasSelecao);
    multi->setContentsMargins(4, 2, 4, 2);
    b_SelecionarTodos = flatButton(pnlMultiplasSelecao, QStringLiteral("b_SelecionarTodos"),
                                   QStringLiteral("Selecionar Todos"));
    b_DesmarcarTodos = flatButton(pnlMultiplasSelecao, QStringLiteral("b_DesmarcarTodos"),
                                  QStringLiteral("Desmarcar Todos"));
    b_InverterSelecao = flatButton(pnlMultiplasSelecao, QStringLiteral("b_InverterSelecao"),
                                   QStringLiteral("Inverter Seleção"));
    multi->addWidget(b_SelecionarTodos);
    multi->addWidget(b_DesmarcarTodos);
    multi->addWidget(b_InverterSelecao);
    multi->addStretch(1);
    layout->addWidget(pnlMultiplasSelecao);

    DataSource1 = new QueryModel(Query, this);
    // Until Open binds the fields, each of the kGridColumns grid columns maps to no field (-1).
    binding_.assign(kGridColumns, -1);
    DataSource1->setColumnBinding(binding_);
    DataSource1->attachView(cxGrid1DBTableView1);
    lookup::arrowsMoveGrid(Word_Search, cxGrid1DBTableView1);
    // The model asks this dialog for per-cell roles, and only the foreground colour is answered.
    DataSource1->setRoleProvider(
        [this](int row, int column, int role) { return cxGrid1DBTableView1CustomDrawCell(row, column, role); });
    Query.name = QStringLiteral("Query");
    // Ordering by a column is the grid's own: a new result starts in the statement's order.
    Query.afterOpen = [this](db::Query&) {
        DataSource1->refresh();
        cxGrid1DBTableView1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    };
    cxGrid1DBTableView1->setSortingEnabled(true);

    auto* keys = new lookup::MenuKeys(this);
    keys->attach(this, PopupMenu1);
    keys->attach(Word_Search, PopupMenu2);
    keys->watchChildren();

    connectGuarded(B_Localiza, &QPushButton::clicked, this, [this] { B_LocalizaClick(); });
    connectGuarded(chkAtivos, &QCheckBox::toggled, this, [this] { chkAtivosClick(); });
    connectGuarded(chkInativos, &QCheckBox::toggled, this, [this] { chkInativosClick(); });
    connectGuarded(Word_Search, &QLineEdit::textChanged, this, [this] { Word_SearchChange(); });
    connectGuarded(cxGrid1DBTableView1, &QTableView::doubleClicked, this, [this] { cxGrid1DBTableView1DblClick(); });
    // A click ticks or unticks a row only in the tick column, and only when the model uses that
    // column as its check column (multiple selection). The view row is mapped to the query row
    // first and captured by value.
    connect(cxGrid1DBTableView1, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == grdColunSelecionado && DataSource1->checkColumn() == grdColunSelecionado) {
            runGuarded([this, row = DataSource1->queryRow(index.row())] { toggleTick(row); });
        }
    });
    connectGuarded(b_SelecionarTodos, &QPushButton::clicked, this, [this] { b_SelecionarTodosClick(); });
    connectGuarded(b_DesmarcarTodos, &QPushButton::clicked, this, [this] { b_DesmarcarTodosClick(); });
    connectGuarded(b_InverterSelecao, &QPushButton::clicked, this, [this] { b_InverterSelecaoClick(); });

    LimparParametros();  // FormCreate
}

TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report() {
    Query.afterOpen = nullptr;
    Query.close();
}

// Resets every search parameter to its defaults. Runs at construction, after an accepted or failed
// Open, and on any close that is not an acceptance.
void TF_PesquisaGlobal5Report::LimparParametros() { parametrosPesquisa = TParametrosPesquisa{}; }

// Rebuilt from parametrosPesquisa.Sql each time, so any condition or situation line from an
// earlier search is dropped. The caller's SELECT becomes table T.
void TF_PesquisaGlobal5Report::MontarSql() {
    Query.close();
    Query.setSql({QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql, QStringLiteral(") T "),
                  lookup::kWhereMarker, lookup::kOrderMarker});
    lookup::openQuery(*DataSource1);
}

// Returns a new list: the accepted row's fields, or the result field of each ticked row. Returns
// nullptr on cancel or on a failure before acceptance. The parameters are cleared in those cases
// and after an acceptance too.
std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::Open() {
    std::unique_ptr<QStringList> result;
    try {
        TParametrosPesquisa& p = parametrosPesquisa;
        const bool multi = p.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multi);

        // With no name given, any occurrence of ATIVO in the upper-cased SQL, even inside another
        // word, makes ATIVO the situation field.
        if (p.nomeCampoAtivo.isEmpty() && rtl::UpperCase(p.Sql).contains(QLatin1String("ATIVO"))) {
            p.nomeCampoAtivo = QStringLiteral("ATIVO");
        }
        pnlAtivo->setVisible(!p.nomeCampoAtivo.isEmpty());
        if (!p.nomeCampoAtivo.isEmpty()) {
            chkAtivos->setVisible(!p.EscondeCheckAtivoInativo);
            chkInativos->setVisible(!p.EscondeCheckAtivoInativo);
        }

        MontarSql();
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);

        // Rebinding starts from all columns unbound. The situation field's index goes to grdAtivo
        // when the query has that field.
        binding_.assign(kGridColumns, -1);
        if (!p.nomeCampoAtivo.isEmpty()) {
            if (db::Field* f = Query.findField(p.nomeCampoAtivo)) {
                binding_[grdAtivo] = f->index();
            }
        }
        const QStringList names = Query.fieldNames();
        ComboBox1->clear();
        ComboBox1->addItems(names);
        int ativoEntry = -1;
        int selEntry = -1;
        // Field i goes to grid column i with multiple selection and to i+1 without, so fields A
        // and B land on columns 1 and 2. A field past the last grid column throws, and the outer
        // catch turns that into a null result. nomeCampoAtivo is compared as stored with the
        // upper-cased name, so only an upper-case name finds its entry.
        for (int i = 0; i < names.size(); ++i) {
            const QString upper = rtl::UpperCase(names[i]);
            if (upper == p.nomeCampoAtivo) {
                ativoEntry = i;
            }
            const int column = multi ? i : i + 1;
            if (column >= kGridColumns) {
                throw rtl::Exception(QStringLiteral("List index out of bounds (%1)").arg(column));
            }
            binding_[static_cast<size_t>(column)] = i;
            if (multi && upper == QLatin1String("SEL")) {
                selEntry = i;
            }
        }
        DataSource1->setColumnBinding(binding_);
        DataSource1->setCheckColumn(multi ? grdColunSelecionado : -1);
        // Removing the situation entry moves later entries up by one, hence the SEL adjustment:
        // with A, ATIVO, SEL, the SEL entry moves from 2 to 1.
        if (ativoEntry >= 0) {
            ComboBox1->removeItem(ativoEntry);
            if (selEntry > ativoEntry) {
                --selEntry;
            }
        }
        // Counted after the situation entry is removed but before SEL is, and columns from
        // firstHidden up to grdAtivo are hidden. Example without multiple selection and fields A,
        // B, ATIVO: two entries remain and firstHidden is 3. Columns 1 and 2 show A and B, and
        // column 3, holding ATIVO, is hidden.
        const int firstHidden = multi ? ComboBox1->count() : ComboBox1->count() + 1;
        QTableView* view = cxGrid1DBTableView1;
        view->setColumnHidden(grdColunSelecionado, !multi);
        for (int c = 1; c < grdAtivo; ++c) {
            view->setColumnHidden(c, c >= firstHidden);
        }
        view->setColumnHidden(grdAtivo, true);
        // The tick column gets an empty caption with multiple selection; otherwise a null string
        // is passed.
        DataSource1->setHeaderOverride(grdColunSelecionado, multi ? QStringLiteral("") : QString());
        // With more than three entries the columns are sized to their contents and can be resized;
        // with fewer they share the width.
        if (ComboBox1->count() > 3) {
            view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
            view->resizeColumnsToContents();
        } else {
            view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        }
        if (selEntry >= 0) {
            ComboBox1->removeItem(selEntry);
        }
        // The defaults are 1-based positions in the final list, after the situation and SEL
        // entries are removed.
        ComboBox1->setCurrentIndex(p.DefaultField.toInt() - 1);
        ComboBox2->setCurrentIndex(p.DefaultOperator.toInt() - 1);

        show();
        activateWindow();
        // FormShow runs a search that may accept a single match through B_OKClick; the flag voids
        // that acceptance until exec is waiting.
        inShow_ = true;
        runGuarded([this] { FormShow(); });
        inShow_ = false;
        if (exec() == QDialog::Accepted) {
            result = std::make_unique<QStringList>();
            try {
                fillResult(*result);
            } catch (...) {
                // The list keeps what was filled before the failure.
            }
            // The parameters are cleared only after fillResult, which still reads the selection
            // mode and ResultField.
            LimparParametros();
        }
    } catch (...) {
        // A failure before or around exec leaves result null, the flag down and the parameters
        // cleared.
        inShow_ = false;
        LimparParametros();
    }
    // Every path ends with the query closed and the grid emptied.
    Query.close();
    DataSource1->refresh();
    return result;
}

void TF_PesquisaGlobal5Report::fillResult(QStringList& out) {
    const int n = Query.fieldCount();
    // With multiple selection, no rows gives an empty list, and a single row gives all its fields
    // whether it is ticked or not. Two or more rows give ResultField, used here as a 0-based
    // index, of each row whose SEL is 1. A bad ResultField therefore throws only when some row is
    // ticked.
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        if (Query.isEmpty()) {
            return;
        }
        Query.first();
        if (!lookup::hasAtLeastRows(Query, 2)) {
            for (int i = 0; i < n; ++i) {
                out.append(Query.field(i).asString());
            }
            return;
        }
        const int resultField = parametrosPesquisa.ResultField.toInt();
        // The loop leaves the query past its last row.
        for (Query.first(); !Query.eof(); Query.next()) {
            if (Query.fieldByName(QStringLiteral("SEL")).value() == rtl::Variant(1)) {
                if (resultField < 0 || resultField >= n) {
                    throw rtl::Exception(QStringLiteral("List index out of bounds (%1)").arg(resultField));
                }
                out.append(Query.field(resultField).asString());
            }
        }
        return;
    }
    // Without multiple selection, the list holds every field of the current row, or the same
    // number of empty strings when there are no rows.
    const bool empty = Query.isEmpty();
    for (int i = 0; i < n; ++i) {
        out.append(empty ? QString() : Query.field(i).asString());
    }
}

void TF_PesquisaGlobal5Report::FormShow() {
    Word_Search->setFocus();
    Word_Search->selectAll();
    // The boxes go back to "active only" without a search each; the one search below applies them.
    {
        const QSignalBlocker blockInativos(chkInativos);
        const QSignalBlocker blockAtivos(chkAtivos);
        chkInativos->setChecked(false);
        chkAtivos->setChecked(true);
    }
    // One search with the reset boxes fills the grid when the dialog opens.
    B_LocalizaClick();
}

void TF_PesquisaGlobal5Report::B_LocalizaClick() {
    // While the situation boxes are shown, at least one must be ticked; otherwise the user is told
    // and nothing is searched.
    if (!pnlAtivo->isHidden() && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        QMessageBox box(QMessageBox::Information, Titulo(TituloDialogo::Informacao),
                        QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"), QMessageBox::Ok, this);
        box.exec();
        return;
    }
    MontarSql();
    {
        lookup::WaitCursor hourglass;
        QStringList lines = Query.sql();
        row_.placeWhere(lines);
        // The situation filter goes in as one more line: "= 1" for active only, "= 0" for inactive
        // only, and an empty line when both are ticked.
        if (!pnlAtivo->isHidden()) {
            const QString& name = parametrosPesquisa.nomeCampoAtivo;
            if (chkAtivos->isChecked() && !chkInativos->isChecked()) {
                lines.append(QStringLiteral(" AND ") + name + QStringLiteral(" = 1 "));
            } else if (chkInativos->isChecked() && !chkAtivos->isChecked()) {
                lines.append(QStringLiteral(" AND ") + name + QStringLiteral(" = 0 "));
            } else {
                lines.append(QString());
            }
        }
        Query.setSql(lines);
        lookup::openQuery(*DataSource1);
    }
    // Runs after the hourglass scope has closed.
    lookup::acceptSingleMatch(*DataSource1, [this] { B_OKClick(); });
}

void TF_PesquisaGlobal5Report::chkAtivosClick() { B_LocalizaClick(); }
void TF_PesquisaGlobal5Report::chkInativosClick() { B_LocalizaClick(); }
void TF_PesquisaGlobal5Report::Word_SearchChange() { B_Localiza->setEnabled(!Word_Search->text().isEmpty()); }

void TF_PesquisaGlobal5Report::Localizar1Click() {
    B_LocalizaClick();
    cxGrid1DBTableView1->setFocus();
}

void TF_PesquisaGlobal5Report::Pesquisar1Click() { B_LocalizaClick(); }
void TF_PesquisaGlobal5Report::OK1Click() { B_OKClick(); }
void TF_PesquisaGlobal5Report::Cancela1Click() { B_CancelaClick(); }

void TF_PesquisaGlobal5Report::B_OKClick() {
    // While the show step runs the dialog is not yet waiting for the user: an acceptance then is void.
    if (inShow_) {
        return;
    }
    done(QDialog::Accepted);
}

void TF_PesquisaGlobal5Report::B_CancelaClick() { done(QDialog::Rejected); }

// A reject through Cancel, Escape or closing the window clears the parameters here. An acceptance
// keeps them for fillResult, which Open runs after exec returns.
void TF_PesquisaGlobal5Report::done(int r) {
    if (r != QDialog::Accepted) {
        LimparParametros();
    }
    QDialog::done(r);
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick() {
    if (!Query.active() || Query.isEmpty()) {
        return;
    }
    // With multiple selection the current row is ticked before accepting, so it is in the result
    // even if it was not ticked before.
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        const int sel = Query.fieldByName(QStringLiteral("SEL")).index();
        Query.setCachedValue(Query.recNo(), sel, rtl::Variant(1));
        DataSource1->refreshRow(Query.recNo());
    }
    B_OKClick();
}

void TF_PesquisaGlobal5Report::toggleTick(int row) {
    if (!Query.active() || row < 0 || row >= DataSource1->rowCount()) {
        return;
    }
    const int sel = Query.fieldByName(QStringLiteral("SEL")).index();
    // Only a 1 counts as ticked, and any other value, null included, becomes 1.
    const bool ticked = Query.valueAt(row, sel) == rtl::Variant(1);
    Query.setCachedValue(row, sel, rtl::Variant(ticked ? 0 : 1));
    DataSource1->refreshRow(row);
}

void TF_PesquisaGlobal5Report::setTicks(Tick how) {
    if (!Query.active() || Query.isEmpty()) {
        return;
    }
    const int current = Query.recNo();
    const int sel = Query.fieldByName(QStringLiteral("SEL")).index();
    const int rows = Query.recordCount();
    // The model's fetched rows are synced first so every row up to recordCount can be written.
    // Afterwards the cursor returns to the row it was on and the whole grid repaints.
    DataSource1->syncFetched();
    for (int r = 0; r < rows; ++r) {
        int value = how == Tick::All ? 1 : 0;
        // Invert turns 0 into 1 and anything else, null included, into 0.
        if (how == Tick::Invert) {
            value = Query.valueAt(r, sel) == rtl::Variant(0) ? 1 : 0;
        }
        Query.setCachedValue(r, sel, rtl::Variant(value));
    }
    Query.moveTo(current);
    DataSource1->refreshAll();
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick() { setTicks(Tick::All); }
void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick() { setTicks(Tick::None); }
void TF_PesquisaGlobal5Report::b_InverterSelecaoClick() { setTicks(Tick::Invert); }

QVariant TF_PesquisaGlobal5Report::cxGrid1DBTableView1CustomDrawCell(int row, int column, int role) {
    if (role != Qt::ForegroundRole || column == grdColunSelecionado) {
        return {};
    }
    // With no situation panel every cell is black. Otherwise a row whose situation shows as "1" is
    // black, and any other value, including empty or unbound, is red.
    if (pnlAtivo->isHidden()) {
        return QColor(Qt::black);
    }
    const int field = binding_[grdAtivo];
    QString flag;
    if (field >= 0 && field < Query.fieldCount()) {
        flag = QueryModel::displayText(Query.valueAt(row, field), Query.field(field).dataType());
    }
    return flag == QLatin1String("1") ? QColor(Qt::black) : QColor(Qt::red);
}

void TF_PesquisaGlobal5Report::keyPressEvent(QKeyEvent* e) {
    // Keys that a popup menu claims are consumed, so QDialog's default key handling does not also
    // act on them.
    if (lookup::menuOwnsKey(e)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace ui
