#pragma once
// "Inconsistências Contábeis": the list of the inconsistencies the online accounting recorded,
// with its printed report. Opened only by the exception handler (TF_Erro).
// Thread contract: main thread only.

#include "ui/framework/C_Form5.h"
#include "ui/framework/relatorio_inconsistencias.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <memory>
#include <vector>

class QLabel;
class QPrinter;
class QTableView;

namespace db {
class Query;
}

namespace ui {

// The grid's rows, read from the query when it opens: the six columns plus the full description.
class InconsistenciaModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void carregar(db::Query& q);  // reads every row of the open query
    const std::vector<LinhaInconsistencia>& linhas() const { return linhas_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<LinhaInconsistencia> linhas_;
    std::vector<QString> descricoes_;  // DESCRICAO: the first 250 characters
};

// "Total:" and the count with thousands separators ("Total:1.234").
QString textoTotal(int count);

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    QString sEmpresaContabil;
    QString sPeriodoContabil;

    std::unique_ptr<db::Query> Q_Inconsistencia;
    InconsistenciaModel* DS_Inconsistencia = nullptr;
    QTableView* cxGrid1 = nullptr;
    QLabel* lblTotal = nullptr;  // the grid footer's count under the company column
    QToolButton* B_Imprime = nullptr;
    RelatorioInconsistencias Relatorio;

    // Opens Q_Inconsistencia (closed or not) and refreshes the grid and its footer.
    void abrirConsulta();

    void B_ImprimeClick();
    void RelatorioBeforePrint();
    // Prints the report on this printer (the print button asks through the print dialog first).
    int imprimir(QPrinter& printer);

private:
    void FormCreate();
    void atualizarGrade();
};

// The unit's form variable, set while the handler shows the form.
extern QPointer<TF_ProcessarContabilizacaoInconsistencia> F_ProcessarContabilizacaoInconsistencia;

}  // namespace ui
