/*
 * TF_ProcessarContabilizacaoInconsistencia lists the accounting inconsistency rows and prints
 * them. Q_Inconsistencia selects every row ordered by DATA and ESPECIE, adding DESCRICAO as the
 * first 250 characters of DESCRICAO_ERRO. abrirConsulta reopens the query, and atualizarGrade
 * copies every row into InconsistenciaModel, which feeds the grid, and refreshes the total label.
 * FormCreate, run from the constructor, stores the company name and period. Relatorio's
 * beforePrint hook copies those into the report header, and printing reads the model's rows.
 */
#include "ui/framework/U_ProcessarContabilizacaoInconsistencia.h"

#include "data/zepra_routines.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"
#include "platform/app/application.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QTableView>
#include <QToolButton>

namespace ui {

// A QPointer, so it reads null once the form is destroyed.
QPointer<TF_ProcessarContabilizacaoInconsistencia> F_ProcessarContabilizacaoInconsistencia;

namespace {

// There is one entry per model column, 0 to 5. A width of 0 marks the last column, which
// stretches.
struct ColunaGrade {
    const char* titulo;
    int largura;  // 0: the rest
};
const ColunaGrade kGrade[] = {
    {"Empresa", 76}, {"Data", 74}, {"Chave", 69}, {"Espécie", 126}, {"Documento", 146}, {"Descrição", 0},
};

QString texto(const rtl::Variant& v) {
    return rtl::VarToStr(v);
}

QString textoData(const rtl::Variant& v) {
    // DateTime values show only the date; any other value goes through VarToStr.
    if (v.type() == rtl::VarType::DateTime) {
        return rtl::DateToStr(v.toDateTime());
    }
    return rtl::VarToStr(v);
}

}  // namespace

QString textoTotal(int count) {
    // The count is formatted with the ",0" pattern straight after the colon, with no blank.
    return QStringLiteral("Total:") + rtl::FormatFloat(QStringLiteral(",0"), count);
}

// The model is rebuilt from scratch; an inactive query leaves it empty. Each row keeps the full
// DESCRICAO_ERRO for printing, while descricoes_ holds the 250-character DESCRICAO shown in column
// 5, at the same index. The query is put back on its first row afterwards.
void InconsistenciaModel::carregar(db::Query& q) {
    beginResetModel();
    linhas_.clear();
    descricoes_.clear();
    if (q.active()) {
        for (q.first(); !q.eof(); q.next()) {
            LinhaInconsistencia l;
            l.empresa = texto(q.fieldByName(QStringLiteral("CODIGO_EMPRESA")).value());
            l.data = textoData(q.fieldByName(QStringLiteral("DATA")).value());
            l.chave = texto(q.fieldByName(QStringLiteral("CHAVE")).value());
            l.especie = texto(q.fieldByName(QStringLiteral("ESPECIE")).value());
            l.documento = texto(q.fieldByName(QStringLiteral("DOCUMENTO")).value());
            l.descricaoErro = texto(q.fieldByName(QStringLiteral("DESCRICAO_ERRO")).value());
            linhas_.push_back(std::move(l));
            descricoes_.push_back(texto(q.fieldByName(QStringLiteral("DESCRICAO")).value()));
        }
        q.first();
    }
    endResetModel();
}

int InconsistenciaModel::rowCount(const QModelIndex& parent) const {
    // A flat table: valid parents have no children.
    return parent.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int InconsistenciaModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 6;
}

QVariant InconsistenciaModel::data(const QModelIndex& index, int role) const {
    // Indexes past the last loaded row yield nothing.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const LinhaInconsistencia& l = linhas_[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case 0: return l.empresa;
            case 1: return l.data;
            case 2: return l.chave;
            case 3: return l.especie;
            case 4: return l.documento;
            case 5: return descricoes_[static_cast<size_t>(index.row())];
        }
    }
    // Only Empresa and Chave are right-aligned.
    if (role == Qt::TextAlignmentRole && (index.column() == 0 || index.column() == 2)) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant InconsistenciaModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside 0 to 5 fall back to the base model.
    if (orientation != Qt::Horizontal || section < 0 || section >= 6) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        return QString::fromUtf8(kGrade[section].titulo);
    }
    if (role == Qt::TextAlignmentRole) {
        return int(Qt::AlignCenter);
    }
    return {};
}

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(885, 560);

    addToolBarDivider();
    B_Imprime = addToolBarButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                                 QStringLiteral("Imprimir o relatório"));
    B_Imprime->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));

    // The query is owned by the form and is not opened until FormCreate.
    Q_Inconsistencia = std::make_unique<db::Query>(QStringLiteral("Data_Base"));
    Q_Inconsistencia->name = QStringLiteral("Q_Inconsistencia");
    Q_Inconsistencia->setSql({
        QStringLiteral("SELECT i.*, SUBSTR(i.DESCRICAO_ERRO,1,250) DESCRICAO"),
        QStringLiteral("FROM ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO i"),
        QStringLiteral("ORDER BY DATA, ESPECIE"),
    });

    DS_Inconsistencia = new InconsistenciaModel(this);
    cxGrid1 = new QTableView(clientArea());
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setProperty("cxGridSite", true);  // a DevExpress-style grid: Enter stays its own
    cxGrid1->setModel(DS_Inconsistencia);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->verticalHeader()->setDefaultSectionSize(cxGrid1->fontMetrics().height() + 6);
    cxGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    // Only the first five widths are set; the sixth column fills the rest through
    // stretchLastSection.
    for (int i = 0; i < 5; ++i) {
        cxGrid1->setColumnWidth(i, kGrade[i].largura);
    }
    clientLayout()->addWidget(cxGrid1, 1);

    auto* rodape = new QWidget(clientArea());
    rodape->setObjectName(QStringLiteral("cxGrid1Footer"));
    auto* rodapeLayout = new QHBoxLayout(rodape);
    rodapeLayout->setContentsMargins(0, 0, 0, 0);
    lblTotal = new QLabel(rodape);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    rodapeLayout->addWidget(lblTotal);
    rodapeLayout->addStretch(1);
    clientLayout()->addWidget(rodape);

    Relatorio.beforePrint = [this] { RelatorioBeforePrint(); };
    app::connectGuarded(B_Imprime, &QToolButton::clicked, this, [this] { B_ImprimeClick(); });

    // The query opens during construction, so a failing open leaves the constructor with an
    // exception.
    FormCreate();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

void TF_ProcessarContabilizacaoInconsistencia::FormCreate() {
    // The base form's create step already ran in its constructor.
    sEmpresaContabil = zepra::NomeEmpresa(zepra::EmpresaAtual().toDouble());
    sPeriodoContabil = rtl::DateToStr(zepra::DataHoraServidor()) + QStringLiteral(" a ") +
                       rtl::DateToStr(zepra::DataHoraServidor());
    abrirConsulta();
}

void TF_ProcessarContabilizacaoInconsistencia::abrirConsulta() {
    // The close comes first so that each call rereads the table.
    Q_Inconsistencia->close();
    Q_Inconsistencia->open();
    atualizarGrade();
}

void TF_ProcessarContabilizacaoInconsistencia::atualizarGrade() {
    DS_Inconsistencia->carregar(*Q_Inconsistencia);
    // The total is the model's row count, so it matches the grid.
    lblTotal->setText(textoTotal(DS_Inconsistencia->rowCount()));
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint() {
    Relatorio.pplbEmpresa = sEmpresaContabil;
    Relatorio.pplbPeriodo = sPeriodoContabil;
}

int TF_ProcessarContabilizacaoInconsistencia::imprimir(QPrinter& printer) {
    // Prints the model's rows, which hold the untruncated DESCRICAO_ERRO.
    return Relatorio.print(printer, DS_Inconsistencia->linhas());
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    // Prints only when the print dialog is accepted; the result of imprimir is not used.
    if (dialog.exec() == QDialog::Accepted) {
        imprimir(printer);
    }
}

}  // namespace ui
