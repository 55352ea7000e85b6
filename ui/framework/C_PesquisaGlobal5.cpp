/*
 * Implements TF_PesquisaGlobal5 on the shared predicate base. Open adds an initial ORDER BY line,
 * fills the field list without a ROWID entry and records the style for FormShow. QueryAfterOpen,
 * reached through queryOpened after every open, hides any ROWID column. B_LocalizaClick searches
 * and then leaves it to acceptSingleMatch whether to accept the dialog. The search button is
 * enabled only while the box holds text.
 */
#include "ui/framework/C_PesquisaGlobal5.h"

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "ui/framework/guard.h"
#include "ui/framework/janelas.h"
#include "ui/framework/query_model.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace ui {

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : TF_PesquisaPredicado(parent, lookup::operatorsStartingIniciado(), QStringLiteral("B_Localiza"),
                           QStringLiteral("&Localizar")) {
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    LembrarTamanho(this);  // the size the user gave it last time
    B_Localiza = searchButton_;
    B_Localiza->setToolTip(QStringLiteral("Localiza um registro"));
    // Disabled until Word_SearchChange sees text in the box.
    B_Localiza->setEnabled(false);
    Pesquisar1->setText(QStringLiteral("&Localizar"));
    Localizar1->setText(QStringLiteral("Localizar"));
    connectGuarded(Word_Search, &QLineEdit::textChanged, this, [this] { Word_SearchChange(); });
    auto* keys = new lookup::MenuKeys(this);
    keys->attach(this, PopupMenu1);
    keys->attach(DBGrid1, PopupMenu1);
    keys->attach(Word_Search, PopupMenu2);
    keys->watchChildren();
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5() = default;

rtl::Variant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                      pgStyle Style, const QString& OrderField) {
    QString orderLine;
    if (!OrderField.isEmpty()) {
        // Example: OrderField " NOME " gives ORDER BY "NOME". The name is trimmed and quoted, so
        // its case is kept as given.
        orderLine = QStringLiteral("ORDER BY \"") + rtl::Trim(OrderField) + QLatin1Char('"');
    }
    buildStatement(SQL, orderLine);
    if (Style == pgWordSearch) {
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        fillFieldList();
        int rowid = -1;
        // If several items read ROWID in any case, the last one is taken.
        for (int i = 0; i < ComboBox1->count(); ++i) {
            if (ComboBox1->itemText(i).toUpper() == QLatin1String("ROWID")) {
                rowid = i;
            }
        }
        // The default field counts the ROWID column; the item goes only after the selection.
        ComboBox1->setCurrentIndex(DefaultField - 1);
        ComboBox2->setCurrentIndex(DefaultOperator - 1);
        if (rowid >= 0) {
            ComboBox1->removeItem(rowid);
        }
        wordSearchStyle_ = true;
    } else {
        B_Localiza->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
        wordSearchStyle_ = false;
    }
    return showAndResult(ResultField);
}

void TF_PesquisaGlobal5::B_LocalizaClick() {
    runSearch();  // the hourglass is gone before the rows are counted
    lookup::acceptSingleMatch(*DataSource1, [this] { B_OKClick(); });
}

void TF_PesquisaGlobal5::Word_SearchChange() { B_Localiza->setEnabled(!Word_Search->text().isEmpty()); }

void TF_PesquisaGlobal5::QueryAfterOpen() {
    // Every column is set on each open, so a column hidden for an earlier statement is shown
    // again. Fields named ROWID in any case are hidden but stay in the row that Open reads.
    for (int c = 0; c < DataSource1->columnCount(); ++c) {
        const int field = DataSource1->fieldOfColumn(c);
        const bool rowid = field >= 0 && Query.field(field).fieldName().toUpper() == QLatin1String("ROWID");
        DBGrid1->setColumnHidden(c, rowid);
    }
}

void TF_PesquisaGlobal5::FormShow() {
    // Set by Open. In the word-search style the old text is selected, so typing replaces it.
    if (wordSearchStyle_) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

}  // namespace ui
