#pragma once
// TF_PesquisaGlobal5Report: the multi-select lookup for report filters. It wraps the caller's
// SELECT like the predicate lookups, can let the user tick any number of rows (the ticks live in
// the query's local cache only) and knows an active-flag column ("Ativos"/"Inativos" filter, inactive
// rows in red). The caller fills parametrosPesquisa, then calls Open; the record is back to its
// defaults after every use. One instance lives as long as the library.
// Thread contract: main thread only.

#include "platform/core/variant.h"
#include "platform/db/db.h"
#include "ui/framework/C_PesquisaGlobalComum.h"

#include <QDialog>
#include <QStringList>
#include <memory>
#include <vector>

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

struct TParametrosPesquisa {
    QString Sql;
    // Multi-selection: 0-based position of the field collected from each ticked row (SEL is 0).
    rtl::Variant ResultField = 1;
    // 1-based position in the field list as offered (without SEL and the active flag).
    rtl::Variant DefaultField = 2;
    rtl::Variant DefaultOperator = 3;  // "Contendo"
    QString nomeCampoAtivo;            // upper case; empty for none
    pgStyle Style = pgWordSearch;      // not read: the search row is always shown
    bool utilizaMultiplasSelecao = false;
    bool EscondeCheckAtivoInativo = false;
};

class TF_PesquisaGlobal5Report : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5Report() override;

    TParametrosPesquisa parametrosPesquisa;

    // Grid columns: the check box column, nine data columns, the (always hidden) active flag.
    static constexpr int grdColunSelecionado = 0;
    static constexpr int grdAtivo = 10;
    static constexpr int kGridColumns = 11;

    db::Query Query{QStringLiteral("Data_Base")};
    QueryModel* DataSource1 = nullptr;
    QWidget* cxGrid1 = nullptr;
    QTableView* cxGrid1DBTableView1 = nullptr;

    QWidget* ToolBar1 = nullptr;
    QPushButton* B_OK = nullptr;
    QPushButton* B_Cancela = nullptr;
    QPushButton* B_Localiza = nullptr;
    QWidget* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    QCheckBox* chIgnorarAcentos = nullptr;
    QWidget* pnlAtivo = nullptr;
    QCheckBox* chkAtivos = nullptr;
    QCheckBox* chkInativos = nullptr;
    QWidget* pnlMultiplasSelecao = nullptr;
    QPushButton* b_SelecionarTodos = nullptr;
    QPushButton* b_DesmarcarTodos = nullptr;
    QPushButton* b_InverterSelecao = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Localizar1 = nullptr;

    // On acceptance a new list (the ticked rows' ResultField values, or every field of the chosen
    // row); nullptr on cancel or when the lookup failed before it was accepted. Never raises.
    std::unique_ptr<QStringList> Open();

    static QString Predicado(const QString& operador, const QString& valor) {
        return lookup::Predicado(operador, valor);
    }

    void FormShow();
    void B_LocalizaClick();
    void chkAtivosClick();
    void chkInativosClick();
    void Word_SearchChange();
    void Localizar1Click();
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void B_OKClick();
    void B_CancelaClick();
    void cxGrid1DBTableView1DblClick();
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();

    // Text colour of a cell by the painting rule (selected rows use the grid's highlight colours).
    QVariant cxGrid1DBTableView1CustomDrawCell(int row, int column, int role);

public slots:
    void done(int r) override;  // FormCloseQuery: any result but OK resets the parameters

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void MontarSql();
    void LimparParametros();
    enum class Tick { All, None, Invert };
    void setTicks(Tick how);
    void toggleTick(int row);
    void fillResult(QStringList& out);

    lookup::SearchRow row_;
    std::vector<int> binding_;
    bool inShow_ = false;
};

}  // namespace ui
