/*
 * Implements TF_PesquisaPredicado, the base shared by the predicate lookups, and its variant
 * TF_PesquisaGlobal2. The base builds the frame, the search row held in row_, a search button
 * named by the variant, the grid, and the model over Query. A variant's Open calls buildStatement
 * to wrap and open the caller's SELECT, sets up the search row, then calls showAndResult to show
 * the dialog and read the row. Searches go through the virtual search(), which ends in runSearch,
 * and title clicks rewrite the order part of the statement. Every open of Query refreshes the
 * model and then calls the virtual queryOpened hook.
 */
#include "ui/framework/C_PesquisaGlobal2.h"

#include "platform/core/exceptions.h"
#include "ui/framework/guard.h"
#include "ui/framework/janelas.h"
#include "ui/framework/query_model.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ui {

using lookup::makeLookupGrid;

TF_PesquisaPredicado::TF_PesquisaPredicado(QWidget* parent, const QStringList& operators, const QString& searchName,
                                           const QString& searchCaption)
    : QDialog(parent) {
    lookup::LookupFrame frame;
    frame.build(this, QSize(680, 440), QStringLiteral("Localizar1"), QStringLiteral("&Localizar"));
    QVBoxLayout* layout = frame.layout;
    lookup::adoptFrame(this, frame, Localizar1, &TF_PesquisaPredicado::Localizar1Click);

    row_.build(this, operators);
    Panel1 = row_.Panel1;
    ComboBox1 = row_.ComboBox1;
    ComboBox2 = row_.ComboBox2;
    Word_Search = row_.Word_Search;
    RadioMaiuscula = row_.RadioMaiuscula;
    RadioMinuscula = row_.RadioMinuscula;
    RadioIdentico = row_.RadioIdentico;
    chIgnorarAcentos = row_.chIgnorarAcentos;
    // The button lives in Panel1, so hiding the panel hides it too. It is not auto-default, so it
    // never becomes the dialog's default button.
    searchButton_ = new QPushButton(searchCaption, Panel1);
    searchButton_->setObjectName(searchName);
    searchButton_->setAutoDefault(false);
    row_.searchLine->addWidget(searchButton_);
    layout->addWidget(Panel1);

    DBGrid1 = makeLookupGrid(this, QStringLiteral("DBGrid1"));
    layout->addWidget(DBGrid1, 1);
    DataSource1 = new QueryModel(Query, this);
    DataSource1->attachView(DBGrid1);
    lookup::fitColumnsToContents(DBGrid1);
    lookup::arrowsMoveGrid(Word_Search, DBGrid1);
    Query.name = QStringLiteral("Query");
    // queryOpened is virtual, so a variant's hook runs after each open of a fully built dialog.
    Query.afterOpen = [this](db::Query&) {
        DataSource1->refresh();
        queryOpened();
    };

    connectGuarded(searchButton_, &QPushButton::clicked, this, [this] { search(); });
    lookup::onGridDoubleClick(DBGrid1, [this] { DBGrid1DblClick(); });
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { runGuarded([this, column] { DBGrid1TitleClick(column); }); });
}

// The callback is cleared before the close, so nothing reaches this dialog's model while the
// dialog is being destroyed.
TF_PesquisaPredicado::~TF_PesquisaPredicado() {
    Query.afterOpen = nullptr;
    Query.close();
}

// Example: sql "select A, B from T" with no order line gives "SELECT * FROM (", "select A, B from
// T", ")", then the where and order markers; a non-empty orderLine becomes one more line. Wrapping
// the SELECT makes its result columns the ones a later condition or order refers to.
void TF_PesquisaPredicado::buildStatement(const QString& sql, const QString& orderLine) {
    Query.close();
    QStringList lines{QStringLiteral("SELECT * FROM ("), sql, QStringLiteral(")"), lookup::kWhereMarker,
                      lookup::kOrderMarker};
    if (!orderLine.isEmpty()) {
        lines.append(orderLine);
    }
    Query.setSql(lines);
    // The statement is opened at once so its field names are ready for fillFieldList.
    lookup::openQuery(*DataSource1);
}

void TF_PesquisaPredicado::fillFieldList() {
    // Reads the field names of the open query, so it must follow buildStatement.
    ComboBox1->clear();
    ComboBox1->addItems(Query.fieldNames());
}

rtl::Variant TF_PesquisaPredicado::showAndResult(int resultField) {
    show();
    activateWindow();
    runGuarded([this] { FormShow(); });
    const int result = exec();

    // The grid stays empty between lookups, whatever happens below.
    struct CloseAtEnd {
        TF_PesquisaPredicado* d;
        ~CloseAtEnd() {
            d->Query.close();
            d->DataSource1->refresh();
        }
    } closer{this};

    if (result != QDialog::Accepted) {
        return rtl::Variant::null();
    }
    // The index is checked before emptiness, so a bad resultField throws even when no row was
    // found. The message gives the 0-based index.
    if (resultField < 1 || resultField > Query.fieldCount()) {
        throw rtl::Exception(QStringLiteral("List index out of bounds (%1)").arg(resultField - 1));
    }
    if (Query.isEmpty()) {
        return rtl::Variant::null();
    }
    // Value from the query's current row.
    return Query.field(resultField - 1).value();
}

void TF_PesquisaPredicado::runSearch() {
    lookup::WaitCursor hourglass;
    // Starts from the statement as it stands; placeWhere writes the row's field, operator and
    // value into these lines before the query reopens.
    QStringList lines = Query.sql();
    row_.placeWhere(lines);
    Query.setSql(lines);
    lookup::openQuery(*DataSource1);
}

void TF_PesquisaPredicado::DBGrid1TitleClick(int column) {
    lookup::WaitCursor hourglass;
    // A column with no field behind it is ignored. For any other column, placeTitleOrder rewrites
    // the order part by the field's name and the query reopens.
    const int field = DataSource1->fieldOfColumn(column);
    if (field < 0) {
        return;
    }
    const QString name = Query.field(field).fieldName();
    QStringList lines = Query.sql();
    lookup::placeTitleOrder(lines, name);
    Query.setSql(lines);
    lookup::openQuery(*DataSource1);
}

void TF_PesquisaPredicado::B_OKClick() { done(QDialog::Accepted); }
void TF_PesquisaPredicado::B_CancelaClick() { done(QDialog::Rejected); }
void TF_PesquisaPredicado::DBGrid1DblClick() { B_OKClick(); }
void TF_PesquisaPredicado::Pesquisar1Click() { search(); }
void TF_PesquisaPredicado::OK1Click() { B_OKClick(); }
void TF_PesquisaPredicado::Cancela1Click() { B_CancelaClick(); }

void TF_PesquisaPredicado::Localizar1Click() {
    search();
    DBGrid1->setFocus();
}

void TF_PesquisaPredicado::keyPressEvent(QKeyEvent* e) {
    if (lookup::menuOwnsKey(e)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent)
    : TF_PesquisaPredicado(parent,
                           {QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
                            QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                            QStringLiteral(">="), QStringLiteral("<>")},
                           QStringLiteral("B_Pesquisa"), QStringLiteral("&Pesquisar")) {
    // The order of the operator list fixes what DefaultOperator picks in Open: 1 is "Contendo", 4
    // is "=", 9 is "<>".
    setObjectName(QStringLiteral("F_PesquisaGlobal2"));
    LembrarTamanho(this);  // the size the user gave it last time
    B_Pesquisa = searchButton_;
    QFont bold = ComboBox2->font();
    bold.setBold(true);
    ComboBox2->setFont(bold);
    // The dialog itself and the grid carry PopupMenu1, and the search row carries PopupMenu2.
    auto* keys = new lookup::MenuKeys(this);
    keys->attach(this, PopupMenu1);
    keys->attach(DBGrid1, PopupMenu1);
    keys->attach(Panel1, PopupMenu2);
    keys->watchChildren();
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2() = default;

// The statement is built and opened first so that fillFieldList can read its field names.
// DefaultField and DefaultOperator are 1-based positions in the two combo boxes. Without word
// search, the field list keeps its earlier contents.
rtl::Variant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                      pgStyle Style) {
    buildStatement(SQL, QString());
    if (Style == pgWordSearch) {
        B_Pesquisa->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        fillFieldList();
        ComboBox1->setCurrentIndex(DefaultField - 1);
        ComboBox2->setCurrentIndex(DefaultOperator - 1);
    } else {
        B_Pesquisa->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
    }
    return showAndResult(ResultField);
}

void TF_PesquisaGlobal2::B_PesquisaClick() { runSearch(); }

void TF_PesquisaGlobal2::FormShow() {
    // show() has already run when FormShow is called, so isVisible reflects the current style: the
    // box gets focus only in the word-search style.
    if (Word_Search->isVisible() && Word_Search->isEnabled()) {
        Word_Search->setFocus();
    } else {
        DBGrid1->setFocus();
    }
}

}  // namespace ui
