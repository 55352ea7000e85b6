#pragma once
// TF_PesquisaGlobal: the filter lookup. The caller writes the whole statement into Query, with a
// bind parameter :WordSearch where the typed text is compared; the dialog fills the parameter from
// the search box and the match mode and returns one field of the chosen row (all of them through
// GetResults). Column titles sort through OrdenarGrid. One instance lives as long as the library.
// Thread contract: main thread only.

#include "platform/core/variant.h"
#include "platform/db/db.h"

#include <QDialog>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;

namespace ui {

class QueryModel;

// Title-click sort of any grid over a query: rewrites the statement's order clause (ascending, then
// descending on the next click of the same title), keeping its condition and parameters. A statement
// the rewrite breaks gets "Erro no filtro!", is put back and reopened, and the action ends silently.
void OrdenarGrid(QTableView& grid, int column);

class TF_PesquisaGlobal : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal() override;

    // Set by the caller before Open.
    db::Query Query{QStringLiteral("Data_Base")};
    int ResultField = 1;
    bool WordSearch = false;

    QueryModel* DataSource1 = nullptr;
    QTableView* DBGrid1 = nullptr;
    QWidget* ToolBar1 = nullptr;
    QPushButton* B_OK = nullptr;
    QPushButton* B_Cancela = nullptr;
    QWidget* Panel1 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QLabel* Label1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QPushButton* B_Pesquisa = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Pesquisar2 = nullptr;

    // Field ResultField (1-based) of the chosen row; Null on cancel or on an accepted empty result.
    rtl::Variant Open();
    // Field index (1-based) of the last accepted row.
    rtl::Variant GetResults(int index) const;

    void FormShow();
    void B_PesquisaClick();
    void B_OKClick();
    void B_CancelaClick();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(int column);
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void Pesquisar2Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void setSearchParameter();
    std::vector<rtl::Variant> Results;
};

}  // namespace ui
