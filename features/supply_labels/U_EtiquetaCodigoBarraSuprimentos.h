#pragma once
// The supply label screen: selection of company, invoice, entry dates and material; material-label
// runs printed by a worker label after label; output of one label through a template or a field layout.
//
// Thread contract: the form lives on the user-interface thread. While a run goes on, its worker
// uses Q_Material, Q_Arquivos, Q_Registro, Q_Campo and Q_SQL and calls Gera_Etiqueta on its own
// thread; everything it reads from or changes on the screen goes through app::Thread::synchronize.
#include "platform/app/thread.h"
#include "platform/core/variant.h"
#include "platform/db/db.h"
#include "ui/framework/C_Form5.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSpinBox;
class QStatusBar;
class QToolButton;

namespace labels {
class TParametrosEtiquetaList;
}

namespace supply {

class TF_EtiquetaCodigoBarraSuprimentos;

// One piece of a label as the printing path builds it, before it is sent: a filled template or the
// lines of a field layout. A label is usually one piece; a template whose data query returns
// several rows, or a company with several field layouts, makes more.
struct EtiquetaMontada {
    bool zpl = false;  // a filled template (ZPL); otherwise the lines of a field layout
    QByteArray bytes;  // exactly what the port receives
    QString texto;     // field layouts: the lines as text (what the current printer draws)
};

// The multiple-label worker of one material-label run.
class TMultiplasEtiquetas : public app::Thread {
public:
    explicit TMultiplasEtiquetas(TF_EtiquetaCodigoBarraSuprimentos* tela) : tela_(tela) {}
    int cont = 0;  // labels printed so far in this run

protected:
    void execute() override;
    // Gauge and status panels; on the user-interface thread while the worker waits.
    virtual void AtualizaStatus();

private:
    TF_EtiquetaCodigoBarraSuprimentos* tela_;
};

// One expression of a field of the line query (empty when the field is left out). kind is the data
// query's column kind for a variable field.
QString ExpressaoCampo(bool fixo, const QString& tipo, db::FieldType kind, const QString& conteudo,
                       const QString& formato, const QString& tamanho);

class TF_EtiquetaCodigoBarraSuprimentos : public ui::TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_EtiquetaCodigoBarraSuprimentos(QWidget* parent = nullptr);
    ~TF_EtiquetaCodigoBarraSuprimentos() override;

    QToolButton* b_executa = nullptr;
    QToolButton* b_visualiza = nullptr;
    QToolButton* B_Cancela = nullptr;
    QLineEdit* EdEmpresa = nullptr;
    QToolButton* b_Empresa = nullptr;
    QLabel* lblNomeEmpresa = nullptr;
    QCheckBox* chDataEntrada = nullptr;
    QDateEdit* dtDataEntrada1 = nullptr;
    QDateEdit* dtDataEntrada2 = nullptr;
    QCheckBox* chNotaEntrada = nullptr;
    QLineEdit* EdNotaEntrada = nullptr;
    QToolButton* b_NotaEntrada = nullptr;
    QLabel* lblNomeFornecedor = nullptr;
    QCheckBox* chMaterial = nullptr;
    QLineEdit* EdMaterial = nullptr;
    QToolButton* b_Material = nullptr;
    QLabel* lblNomeMaterial = nullptr;
    QCheckBox* cbEtiquetaConferenciaFisica = nullptr;
    QSpinBox* ed_quantidade = nullptr;
    QSpinBox* ed_pecas = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* DBLookupComboBox1 = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* Gauge1 = nullptr;
    QStatusBar* BarEtiquetas = nullptr;
    QLabel* BarEtiquetasPanel0 = nullptr;
    QLabel* BarEtiquetasPanel1 = nullptr;

    db::Query Q_Impressora{QStringLiteral("Data_Base")};
    db::Query Q_SQL{QStringLiteral("Data_Base")};
    db::Query Q_Campo{QStringLiteral("Data_Base")};
    db::Query Q_Registro{QStringLiteral("Data_Base")};
    db::Query Q_Arquivos{QStringLiteral("Data_Base")};
    db::Query Q_Material{QStringLiteral("Data_Base")};
    db::Query Q_LayoutConferenciaFisica{QStringLiteral("Data_Base")};

    // Form state.
    int vSeqNotaEntrada = 0;
    int vSeqNotaEntradaFlag = 0;
    int vNotaEntrada = 0;
    int vCodigoMaterial = 0;
    int vQuantidade = 0;
    int vTotalQuantidade = 0;

    // Handlers and routines.
    void FormShow();
    void ValidaOpcao(QCheckBox* Sender);
    void b_EmpresaClick();
    void EdEmpresaExit();
    void b_NotaEntradaClick();
    void EdNotaEntradaExit();
    void b_MaterialClick();
    void EdMaterialExit();
    void Q_ImpressoraAfterScroll();
    void ValidaEmpresa();
    rtl::Variant PesquisaNotaEntrada();
    void b_executaClick();
    // "Visualizar" (F6): the labels the selection would print, shown and saved without printing.
    void b_visualizaClick();
    void B_CancelaClick();
    void Q_MaterialBeforeOpen(db::Query& q);
    void EmiteEtiquetaConferenciaFisica();
    void Gera_Etiqueta();
    void MontaSQLRegistro();

    // What "&Etiquetas" checks of the selection (company, layout, quantity), then Q_Material opened
    // on the selection's materials. Messages and rtl::Abort as the emission gives them. UI thread.
    void prepararSelecao();

    // The latest run's worker (null before the first run).
    TMultiplasEtiquetas* worker() const { return worker_.get(); }
    bool workerRunning() const;
    // Ends the current run after its label and waits for the worker.
    void pararTrabalhador();

    // Values of the screen the worker reads. On the worker's thread they are those the worker took on
    // the UI thread together with its last status update (one hand-over per label, not two).
    struct Controles {
        QString empresa;
        QString material;
        QString porta;
        QString comandoLote;
        int quantidade = 0;
        bool dataEntrada = false;
        bool notaEntrada = false;
        bool materialMarcado = false;
        double data1 = 0;
        double data2 = 0;
    };
    Controles lerControles();
    // The pieces Gera_Etiqueta would send for material vCodigoMaterial, with nothing sent, stamped
    // or recorded.
    QList<EtiquetaMontada> montarEtiqueta(const Controles& c);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TMultiplasEtiquetas;
    void buildControls();
    void connectHandlers();
    void setCheckedByCode(QCheckBox* box, bool checked);
    void finalizarExecucao();
    void imprimirCampos(const Controles& c);
    // The template parameters of the current layout (Q_Arquivos); returns the layout's SQL.
    QString parametrosModelo(labels::TParametrosEtiquetaList& lista);
    // The lines of the current field layout (Q_Arquivos) for vCodigoMaterial; true when its last
    // record had no row.
    bool montarCampos(QByteArray& etiqueta, QString& texto);
    void abrirArquivos(const QString& empresa);
    void oferecerFilasCups();
    bool saindo_ = false;
    std::unique_ptr<TMultiplasEtiquetas> worker_;
    // Taken on the UI thread by the running worker's status updates; read by that worker only.
    std::optional<Controles> controlesDoTrabalhador_;
    Controles lerControlesAqui();  // UI thread
};

// Library-wide reference to the most recently created supply label form (never cleared by a free).
extern TF_EtiquetaCodigoBarraSuprimentos* F_EtiquetaCodigoBarraSuprimentos;

// The clocks of the modal opening's check; tests may replace them (default DataHoraServidor and rtl::Now).
std::function<double()>& RelogioServidor();
std::function<double()>& RelogioLocal();

// Shows the form modally (after the clock check; the form is freed) or non-modally (kept until
// LiberarFormularios).
void AbreEtiquetaSuprimentos(TF_EtiquetaCodigoBarraSuprimentos* form, bool Modal);

// The export's body: creates the form, stores the reference and opens it.
void Ex_F_EtiquetaCodigoBarraSuprimentos(bool Modal);

// Frees the non-modal forms still alive (each stops and waits for its worker); called at unload.
void LiberarFormularios();

}  // namespace supply
