#pragma once
// The supply label screen: selection of company, invoice, entry dates and material; material-label
// runs printed by a worker label after label; physical-check runs handed to the label generator one
// job at a time; output of one label through a template or a field layout.
//
// A run prints exactly what its confirmation named: the selection is resolved and counted before it
// is confirmed and stays locked while the run goes on. Printed and failed labels are counted apart;
// a failed label pauses the run on a question (retry, skip or stop, possibly for the rest of the run)
// that Cancela and closing answer too.
//
// Thread contract: the form lives on the user-interface thread. While a run goes on, its worker
// uses Q_Arquivos, Q_Registro, Q_Campo and Q_SQL through the run's TEtiquetasExecucao on its own
// thread with the values the run took from the screen when it started; every change of the screen
// goes through app::Thread::synchronize or a queued call (the counters: posted, at most every 30 ms),
// and the worker waits for a question's answer without holding anything the user-interface thread
// needs.
#include "platform/app/thread.h"
#include "platform/core/exceptions.h"
#include "platform/core/variant.h"
#include "platform/db/db.h"
#include "ui/framework/C_Form5.h"

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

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
class EscopoImpressao;
class TModeloZPL;
class ExecucaoImpressao;
class TParametrosEtiquetaList;
}  // namespace labels

namespace supply {

class TF_EtiquetaCodigoBarraSuprimentos;
class TEtiquetasExecucao;

// One piece of a label as the printing path builds it, before it is sent: a filled template or the
// lines of a field layout. A label is usually one piece; a template whose data query returns
// several rows, or a company with several field layouts, makes more.
struct EtiquetaMontada {
    bool zpl = false;  // a filled template (ZPL); otherwise the lines of a field layout
    QByteArray bytes;  // exactly what the port receives
    QString texto;     // field layouts: the lines as text (what the current printer draws)
};

// The most labels one run may print (a larger count is refused before anything is printed).
inline constexpr qint64 kMaximoEtiquetas = 1000000;

// A label that was not printed for a reason whose text says it all (a data query without rows).
class EEtiquetaNaoImpressa : public rtl::Exception {
public:
    explicit EEtiquetaNaoImpressa(const QString& motivo) : rtl::Exception(motivo) {}
};

// What the operator decided about a label that failed.
enum class Decisao { Repetir, Pular, Parar };

// How a run ended: every label tried, cancelled (Cancela, closing), or stopped on a failure.
enum class FimExecucao { Concluida, Cancelada, Interrompida };

// One material of a material-label run and its number of labels.
struct ItemExecucao {
    int codigoMaterial = 0;
    qint64 quantidade = 0;
};

// Labels counted printed that their print run may still find not printed (a spooler job that does
// not print, a network printer that does not confirm them), followed until the run settles them.
// Thread contract: used by one thread at a time.
class ContagemSaida {
public:
    // A label just counted printed: its labels are the run's after `antes`.
    void anotar(const labels::ExecucaoImpressao& saida, qint64 antes);
    // Labels counted printed that the run has found not printed since move from `impressas` to
    // `falhas` (cancelled ones to those not emitted).
    void acertar(const labels::ExecucaoImpressao& saida, qint64& impressas, qint64& falhas);
    // Of the failed: the labels that left without error and were found not printed afterwards, and why.
    qint64 naoConfirmadas() const { return naoConfirmadas_; }
    const QStringList& motivos() const { return motivos_; }

private:
    // Each label's first and last label numbers in the run, in order.
    std::deque<std::pair<qint64, qint64>> aConfirmar_;
    qint64 naoConfirmadas_ = 0;
    QStringList motivos_;
};

// The multiple-label worker of one material-label run.
class TMultiplasEtiquetas : public app::Thread {
public:
    // UI thread, once the run has started on the screen.
    TMultiplasEtiquetas(TF_EtiquetaCodigoBarraSuprimentos* tela, std::vector<ItemExecucao> plano);
    qint64 cont = 0;    // labels printed so far in this run
    qint64 falhas = 0;  // labels that failed: skipped, the one the run stopped on, found not printed
    // Of the failed: those found not printed after they left (worker only until the body has ended).
    const ContagemSaida& tardias() const { return tardias_; }
    // Set when the body has ended.
    FimExecucao fim() const { return fim_; }

    // Cancela (abandonar false) or closing (true): the run stops after the label in hand, also
    // while the worker waits for the answer to a question. UI thread.
    void parar(bool abandonar);
    // The answer to the question the worker waits on. UI thread.
    void responder(Decisao decisao, bool mesmaParaOResto);

protected:
    void execute() override;
    // Gauge and status panels; on the user-interface thread while the worker waits.
    virtual void AtualizaStatus();

private:
    enum class Resultado { Impressa, Pulada, Parada };
    // The labels of the plan, one after the other, until the end, a stop or a cancel.
    void percorrer(labels::EscopoImpressao& escopo, TEtiquetasExecucao& etiquetas);
    // Prints label `numero` of material `codigo`, asking the operator on each failure.
    Resultado imprimir(TEtiquetasExecucao& etiquetas, labels::ExecucaoImpressao& saida, qint64 numero, int codigo);
    // Posts the counters to the screen without waiting: at most one post every 30 ms, unless `agora`.
    void avisarProgresso(bool agora);
    // The decision on a failed label: the run's standing one, or the operator's (Parar when the run
    // was cancelled meanwhile).
    Decisao decidir(const QString& pergunta);

    TF_EtiquetaCodigoBarraSuprimentos* tela_;
    const int execucao_;  // the screen's run this worker prints
    std::vector<ItemExecucao> plano_;
    std::chrono::steady_clock::time_point ultimoAviso_{};  // worker only
    // Posted counters are shown while this holds; the end of the body shows the last ones itself.
    std::atomic<bool> contando_{true};
    FimExecucao fim_ = FimExecucao::Concluida;
    std::optional<Decisao> padrao_;  // "the same for the rest of the run" (worker only)
    ContagemSaida tardias_;
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<std::pair<Decisao, bool>> resposta_;  // guarded by m_
    bool cancelado_ = false;                            // guarded by m_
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
    qint64 vQuantidade = 0;
    qint64 vTotalQuantidade = 0;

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
    // One label of material vCodigoMaterial with what TEtiquetasExecucao reads for it (read anew).
    void Gera_Etiqueta();
    void MontaSQLRegistro();

    // What "&Etiquetas" checks and resolves of the selection (company, layout, invoice, quantity,
    // material), then the run's plan: each material and its labels; `total` their sum. Messages and
    // rtl::Abort as the emission gives them. UI thread.
    std::vector<ItemExecucao> planejarExecucao(qint64& total);

    QLabel* BarEtiquetasPanel2 = nullptr;  // failed labels; shown once a run has one

    // The latest material-label run's worker (null before the first run).
    TMultiplasEtiquetas* worker() const { return worker_.get(); }
    bool workerRunning() const;
    // A run of either kind is going on (its last label may still be printing after a cancel).
    bool emExecucao() const;
    // Ends the current run after its label, for good, and waits for the worker.
    void pararTrabalhador();

    // Values of the screen a run reads. On the worker's thread they are those the run took when it
    // started.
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

    // Asks about a failed label without a modal loop (the screen, Cancela included, stays usable);
    // `resposta` gets the operator's choice. Replaces a question still open. UI thread.
    void perguntarFalha(const QString& texto, std::function<void(Decisao, bool)> resposta);
    // The question open now, if any.
    QMessageBox* pergunta() const { return pergunta_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TMultiplasEtiquetas;
    friend class TEtiquetasExecucao;
    void buildControls();
    void connectHandlers();
    void setCheckedByCode(QCheckBox* box, bool checked);
    // Opens a record's line query; a failure is shown ("Erro ao formatar campo do arquivo!") and
    // stops the run.
    void abrirLinhas(db::Query& q, const QString& descricaoLayout);
    // The template parameters of the current layout (Q_Arquivos); returns the layout's SQL.
    QString parametrosModelo(labels::TParametrosEtiquetaList& lista);
    // The lines of the current field layout (Q_Arquivos) for vCodigoMaterial; true when its last
    // record had no row.
    bool montarCampos(QByteArray& etiqueta, QString& texto);
    QString semDados();
    void abrirArquivos(const QString& empresa);
    void oferecerFilasCups();
    Controles lerControlesAqui();  // UI thread

    // Emission: what "&Etiquetas" checks and resolves before it counts, the confirmation, the run.
    void validarCodigo(QLineEdit* edit, const QString& nome);
    void resolverNotaEntrada();
    bool notaEntradaConfere();
    void validarLimite(qint64 quantidade);
    bool confirmar(qint64 quantidade, bool conferencia);
    void iniciarExecucao(qint64 total);
    void travarSelecao(bool travar);
    // Counters on the gauge and the status panels.
    void mostrarContagem(qint64 impressas, qint64 falhas);
    // The end of a run: texts, buttons and, after failures, the message with the counts and why the
    // labels found not printed after they left (`tardias`) were not.
    void finalizarExecucao(FimExecucao fim, qint64 impressas, qint64 falhas, const ContagemSaida& tardias);
    void fecharPergunta();

    // The physical-check run: one generator job at a time, counted when it has printed, all of them
    // through one print run the screen holds until the emission ends (one spooler job, one network
    // connection); the run is closed off this thread, and labels it then finds not printed fail.
    struct Conferencia {
        int id = 0;
        qint64 total = 0;
        qint64 atual = 0;  // the label being printed (from 1)
        qint64 impressas = 0;
        qint64 falhas = 0;
        std::optional<Decisao> padrao;
        bool cancelada = false;
        bool trabalhoEmAndamento = false;
        QString porta, empresa, material;
        double idLayout = 0;
        rtl::Variant idIdioma;
        int pecas = 0;
        std::shared_ptr<labels::ExecucaoImpressao> saida;
        bool reservada = false;  // the screen holds `saida`
        qint64 antes = 0;        // labels of `saida` before the job in hand
        ContagemSaida tardias;
        FimExecucao fim = FimExecucao::Concluida;
    };
    void entregarConferencia();
    void conferenciaTerminou(int id, bool impressa);
    void decidirConferencia(Decisao decisao);
    void encerrarConferencia(FimExecucao fim);
    void fecharSaidaConferencia();
    void conferenciaFechada(int id);

    bool saindo_ = false;
    std::unique_ptr<TMultiplasEtiquetas> worker_;
    std::optional<Conferencia> conferencia_;
    std::unique_ptr<app::Thread> fechamento_;  // closes a physical-check emission's print run
    int execucoes_ = 0;  // runs started; tells a late report of an earlier run apart
    // The values the running run took from the screen (read by its worker).
    Controles controlesExecucao_;
    std::vector<std::pair<QPointer<QWidget>, bool>> travados_;
    QPointer<QMessageBox> pergunta_;
    bool fecharAoTerminar_ = false;  // a close waits for the abandoned worker to end
};

// What a material-label run reads once for all its labels: the company's layout list, for a template
// layout its template and prepared data query, for a field layout the line query of each record. Each
// part is read when the first label needs it, with the messages a label has always had; a part that
// could not be read fails that label and is read again for the next. A preview builds one as a run
// does.
// Thread contract: belongs to the thread that prints with it (a run's worker, or the screen's thread
// when no run goes on); it uses the form's Q_Arquivos, Q_Registro, Q_Campo and Q_SQL.
class TEtiquetasExecucao {
public:
    TEtiquetasExecucao(TF_EtiquetaCodigoBarraSuprimentos& tela, TF_EtiquetaCodigoBarraSuprimentos::Controles controles);
    ~TEtiquetasExecucao();
    TEtiquetasExecucao(const TEtiquetasExecucao&) = delete;
    TEtiquetasExecucao& operator=(const TEtiquetasExecucao&) = delete;

    // Prints one label of material `codigoMaterial` to the run's port. A label not printed raises:
    // EEtiquetaNaoImpressa when the layout gave no data, rtl::EAbort after a message of its own,
    // rtl::Exception with the reason otherwise.
    void Imprimir(int codigoMaterial);

private:
    struct Layout;
    void lerLista();
    void imprimirModelo(int codigoMaterial);
    void imprimirCampos(int codigoMaterial);
    void prepararCampos(Layout& layout, int codigoMaterial);

    TF_EtiquetaCodigoBarraSuprimentos& tela_;
    const TF_EtiquetaCodigoBarraSuprimentos::Controles c_;
    bool listaLida_ = false;
    bool modelo_ = false;  // a template layout (the list's first row)
    std::vector<Layout> layouts_;
    bool pedeMaterial_ = false;  // the template's SQL asks for CODIGO_MATERIAL
    std::unique_ptr<labels::TModeloZPL> zpl_;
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
