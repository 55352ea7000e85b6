#pragma once
// Predicate lookup dialogs: the caller's SELECT is wrapped as a derived table between statement
// markers; the user narrows it by field, operator and value and orders it by a column title, then
// picks one row. TF_PesquisaGlobal2 is the one the supply screen uses; TF_PesquisaGlobal5
// (C_PesquisaGlobal5.h) is the later variant of the same design. One instance of each lives as long
// as the library and is reused between lookups.
// Thread contract: main thread only.

#include "platform/core/variant.h"
#include "platform/db/db.h"
#include "ui/framework/C_PesquisaGlobalComum.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;

namespace ui {

class QueryModel;

// What both predicate dialogs share; each variant names its search button and adds its own rules.
class TF_PesquisaPredicado : public QDialog {
    Q_OBJECT
public:
    ~TF_PesquisaPredicado() override;

    db::Query Query{QStringLiteral("Data_Base")};
    QueryModel* DataSource1 = nullptr;

    QWidget* ToolBar1 = nullptr;
    QPushButton* B_OK = nullptr;
    QPushButton* B_Cancela = nullptr;
    QWidget* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    QCheckBox* chIgnorarAcentos = nullptr;
    QTableView* DBGrid1 = nullptr;

    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Localizar1 = nullptr;

    // The predicate text for an operator of the list and a value (the value stays one literal).
    static QString Predicado(const QString& operador, const QString& valor) {
        return lookup::Predicado(operador, valor);
    }

    void DBGrid1TitleClick(int column);
    void B_OKClick();
    void B_CancelaClick();
    void DBGrid1DblClick();
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void Localizar1Click();
    virtual void FormShow() = 0;

protected:
    // Builds the controls; the search button gets the variant's name and caption.
    TF_PesquisaPredicado(QWidget* parent, const QStringList& operators, const QString& searchName,
                         const QString& searchCaption);
    // The variant's search action (B_PesquisaClick / B_LocalizaClick).
    virtual void search() = 0;
    // Runs after every open of the query.
    virtual void queryOpened() {}

    // Steps shared by both Open()s: builds and opens the statement, prepares the search row, shows
    // the dialog and reads the result.
    void buildStatement(const QString& sql, const QString& orderLine);
    void fillFieldList();
    rtl::Variant showAndResult(int resultField);
    // Search steps up to the open of the query (cursor restored on the way out).
    void runSearch();

    void keyPressEvent(QKeyEvent* e) override;
    QPushButton* searchButton_ = nullptr;
    lookup::SearchRow row_;
};

class TF_PesquisaGlobal2 : public TF_PesquisaPredicado {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal2() override;

    QPushButton* B_Pesquisa = nullptr;

    // The chosen row's field ResultField (1-based); Null on cancel or on an accepted empty result.
    rtl::Variant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);

    void B_PesquisaClick();
    void FormShow() override;

protected:
    void search() override { B_PesquisaClick(); }
};

}  // namespace ui
