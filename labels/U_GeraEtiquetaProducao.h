#pragma once
// The label generator: a label job (TEtiqueta) run label by label on its own worker thread
// (TGeraEtiquetaTesteira): box numbering, production-order validation, lot registration, slaughter
// lots and shelves, second copies, layout rendering, progress on the caller's screen, and the
// cancellation of a box's registration when a later step fails.
//
// Thread contract: CriarEtq on the main thread; everything else runs on the job's worker thread.
// The caller's screen objects named in the job are touched only inside synchronous main-thread calls
// (the screen updates and MostrarMensagem) while the worker waits, and only through the screen of
// labels/tela_etiqueta.h: this library holds their addresses and never includes a widget.

#include "labels/gerador_etiqueta_base.h"
#include "labels/saida_execucao.h"
#include "platform/app/thread.h"
#include "platform/core/variant.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QProgressBar;
class QStatusBar;
class QTimer;
class QWidget;

namespace db {
class Query;
}

namespace labels {

struct TCacheTrabalho;

using Extended = long double;  // 80-bit extended precision on x86-64 Linux
using TDateTime = double;      // days since 1899-12-30, time of day as fraction

// One slaughter lot the pieces of a box came from. The job owns the objects it is handed.
class TLoteAbate {
public:
    virtual ~TLoteAbate() = default;  // the job frees the caller's objects, whatever their class
    rtl::Variant idLoteAbate;
    rtl::Variant quantidadePeca;
};

// A string list whose entries carry objects, as callers build the slaughter-lot list; the strings
// carry nothing the library reads.
struct TItemLoteAbate {
    QString texto;
    TLoteAbate* objeto = nullptr;
};
using TListaLoteAbate = QList<TItemLoteAbate>;

// A label job, filled by the caller and copied by the generator. Object references are the
// caller's: not owned (except listaLoteAbate, taken over by the job), may be null.
struct TEtiqueta {
    QProgressBar* BarraProgressao = nullptr;
    QStatusBar* BarraStatus = nullptr;
    db::Query* Q_Rastreabilidade = nullptr;
    db::Query* Q_Resumo = nullptr;
    db::Query* Q_BuscaPallet = nullptr;
    db::Query* Q_SaldoProducao = nullptr;
    int iteracaoEtiquetas = 0;
    bool geraLoteEntrada = false;
    bool geraProducaoAutomatica = false;
    bool validaTesteira = false;
    bool seta2ViaImpressa = false;
    rtl::Variant idMotivoSegundaVia;
    bool validaPcPrdRastreabilidade = false;
    bool atualizaPrateleira = false;
    bool usaSpoolImpressora = false;
    bool imprimeTesteira = false;
    bool utilizaRendimento = false;
    bool OrdemProducaoGenerica = false;
    bool retornoValidacaoTesteira = false;
    int qtdEtiquetas = 0;
    bool validaQtdMinima = false;
    int qtdPcMinima = 0;
    bool validaQtdMaxima = false;
    int qtdPcMaxima = 0;
    bool validaPesoMinimoMaximo = false;
    Extended pesoMinimo = 0;
    Extended pesoMaximo = 0;
    bool ImprimePallet = false;
    double PreEtiquetaID = 0;
    double PreEtiquetaQtdePecas = 0;
    QString PreEtiquetasLeitura;
    rtl::Variant idLoteEntradaGerado;
    QString origemProcessoLinha;
    QString operacaoProcessoTela;
    double sequencialProduto = 0;
    QString codigoProduto;
    QString unidadeMedidaProduto;
    QString tipoPrateleira;
    QString portaImpressora;
    int qtdPC = 0;
    bool validaTara = false;
    Extended tara = 0;
    Extended taraEmbalagem = 0;
    Extended taraCaixa = 0;
    bool validaPeso = false;
    Extended pesoLiquido = 0;
    Extended pesoBruto = 0;
    TDateTime dataProducao = 0;
    TDateTime dataImpressa = 0;
    bool validarDataValidade = false;
    TDateTime dataValidade = 0;
    rtl::Variant dataAbate;
    rtl::Variant dataCongelamento;
    rtl::Variant sexo;
    int producao = 0;
    int reimpressao = 0;
    int reprocessamento = 0;
    int reclassificacao = 0;
    double tipoMovimento = 0;
    QString especieMovimento;
    QString numeroCaixa;
    QString codigoSif;
    double numeroLote = 0;
    double idParametroLote = 0;
    rtl::Variant idLocalProducao;
    rtl::Variant tipoEmbalagem;
    rtl::Variant idOrdemVenda;
    rtl::Variant sequencialPedido;
    rtl::Variant idTabelaPcp;
    rtl::Variant idItemTabelaPcp;
    rtl::Variant idLoteAnteriorRep;
    QString cracha;
    rtl::Variant idCarcacaPesagem;
    rtl::Variant idLoteEntrada;
    int banda = 0;
    Extended idLinhaProducao = 0;
    rtl::Variant codigoEmpresa;
    bool validaIdiomaProduto = false;
    rtl::Variant idIdioma;
    double idLayoutImpressao = 0;
    double idLayoutImpressaoSecundaria = 0;
    bool imprimeCodigoFabricaCodBar = false;
    QString codigoFabricaCodBar;
    QString sqlFixaImpressao;
    rtl::Variant codigoCliente;
    rtl::Variant codigoProdutoSimilar;
    rtl::Variant sequencialProdutoSimilar;
    rtl::Variant idPallet;
    rtl::Variant idGancheira;
    short atualizaLoteAbate = 0;
    QString nomeTerminal;
    TListaLoteAbate* listaLoteAbate = nullptr;
    double pesoPadraoReal = 0;
    bool utilizaProcessoProducao = false;
    double idProcesso = 0;
    QString agruparProcesso;
    QWidget* pnlConfirmaPesagem = nullptr;
    QTimer* TimerConfirmaPesagem = nullptr;
    double qtdeVara = 0;
    double idRecipienteIndustrial = 0;
    double taraTotalVara = 0;
    double pesoRecipiente = 0;
    db::Query* Q_EtiquetaInterna = nullptr;
    QString rastreabilidade;
    db::Query* Q_ParametrosAdicionais = nullptr;
    bool etiquetaInterna = false;
    bool atualizarQuantidadeEtiquetasInternasImpressas = false;
    QString dataBaseName;
    bool setaImpressaoClassificacaoFinalRastreabilidade = false;
    QString codigoBarrasEtiquetaInterna;
    rtl::Variant idRecepcaoOrigem;
    rtl::Variant idRastreioOrigem;
    bool etiquetaRetornoMateriaPrima = false;
    double pesoRetornoMateriaPrima = 0;
    double qtdeEtiquetaRetorno = 0;
    // The print run the job's labels leave through, when the caller shares one between its jobs
    // (one spooler job, one connection, one port file for all of them); null: the job has its own.
    std::shared_ptr<ExecucaoImpressao> execucaoImpressao;
};

// The first parameter of `sql` to which a label job (not an internal label) printing the layout
// idLayout gives no value, as the SQL writes it; empty when the job gives every one. A template
// layout is offered every name of the job's binding table, a field layout only those it binds.
QString ParametroSemValor(double idLayout, const QString& sql);

// The folder of the label files of field layouts: <temp>/ZEPRA-<uid>/, this user's alone. Made with
// mode 0700 when missing; a folder of another user, one open to others, or a link or file of that name
// is refused (rtl::Exception with the reason). Any thread.
QString PastaEtiquetas();

class TGeraEtiquetaTesteira : public app::Thread, public TGeradorEtiquetaBase {
public:
    // Creates the job's thread, copies the job and starts it; the thread frees itself when its body
    // ends, so the pointer is valid only while the body runs.
    static TGeraEtiquetaTesteira* CriarEtq(const TEtiqueta& etq, bool etqInterna);
    // The same; aoTerminar runs on the main thread once the body has ended, told whether the job
    // printed its last label (for a job of one label: that label) and ended without an error. Printed
    // means its print run took the label without error; a run shared with the caller may still find
    // it not printed when it is closed (ExecucaoImpressao::situacao tells).
    static TGeraEtiquetaTesteira* CriarEtq(const TEtiqueta& etq, bool etqInterna,
                                           std::function<void(bool impressa)> aoTerminar);
    // Asks every job CriarEtq started to stop after its current label and waits until their bodies
    // have ended, serving their main-thread calls meanwhile (main thread). The library calls it
    // before its database and printer lock go.
    static void EncerrarTodos();
    // Waits for a running body, then frees the slaughter-lot list no validated box consumed.
    ~TGeraEtiquetaTesteira() override;

    bool processoTerminado() const { return FprocessoTerminado.load(); }
    void setProcessoTerminado(bool value) { FprocessoTerminado.store(value); }

    // Thread fields (the message fields and Impressaodll come from TGeradorEtiquetaBase).
    bool validouEtq = false;
    bool etiquetaImpressa = false;
    int quantidadeEtiquetasInternas = 0;
    TEtiqueta etiqueta;
    QString dataBaseNameThread;
    std::atomic<bool> FprocessoTerminado{false};
    TLoteAbate* loteAbate = nullptr;  // declared, never used

    // Screen updates, each run synchronously on the main thread. The label loop hands a label's
    // updates over together (AtualizarTela).
    void IniciarStatus();
    void IniciarProgresso();
    void AvancarProgresso();
    void AtualizarStatus();
    void AtualizarRastreabilidade();
    void AtualizarResumo();
    void AtualizarBuscaPallet();
    void AtualizarSaldoProducao();
    void MostrarConfirmaPesagem();
    void OcultarConfirmaPesagem();

    // The steps are virtual so that a test can watch the loop call them in order.

    // Box numbering: the next box number; updates codigoFabricaCodBar. When no number can be made (no
    // sequence value, no numbering parameters, a factory code that is no number) it shows why and
    // stops the job with a silent abort: a label never goes out without its number.
    virtual QString GerarNumeroCaixa();
    // Production-order validation; clears validouEtq and shows the message when the box fails.
    virtual void ValidarTesteira();
    // Records the validated box as a production lot (and its reprocessing, internal-label and
    // automatic-production rows).
    virtual void RegistrarLoteEntrada();
    // Links the box to the slaughter lots of listaLoteAbate (consumes the list).
    virtual void AtualizarLoteAbate();
    // Puts the box on a shelf; false when the shelf block failed.
    virtual bool AtualizarPrateleira();
    // Undoes what the job registered for the current box, recording `motivo`.
    virtual void CancelarLoteEntrada(const QString& motivo);
    // Marks the slaughter registry after the final classification was printed.
    virtual void AtualizarRegistroAbate(TEtiqueta etq);
    // Renders and prints the primary or the secondary layout of the current label.
    virtual bool ImprimirLayout(bool secundario);
    // Waits until the printer (or the spooler) has the labels of the current box; when it has not,
    // shows why, records "04-Falha na impressão" and returns false. A registered box counts as printed
    // only then.
    bool ConfirmarImpressao();

    // What the job reads once for all its labels (created on first use, freed when the body ends).
    TCacheTrabalho& cacheTrabalho();

    // After a label: AvancarProgresso, AtualizarStatus, AtualizarRastreabilidade, AtualizarResumo,
    // AtualizarBuscaPallet, AtualizarSaldoProducao and, when `confirmaPesagem`, MostrarConfirmaPesagem,
    // in one hand-over (a second only after the pallet message); none when the job names nothing to
    // update.
    void AtualizarTela(bool confirmaPesagem);

protected:
    // `mensagens` replaces the main-thread call of MostrarMensagem (tests record messages with it).
    TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna, Synchronizer mensagens = {});
    void execute() override;  // the label loop
    // How long the confirmation panel stays up after a good label (800 ms on the worker); a test
    // may record the wait instead of sleeping.
    virtual void EsperarConfirmaPesagem();

private:
    void PrepararExecucao();
    // Closes the job's print run (a shared one when this job is the last to leave it) and tells the
    // operator about labels found not printed there.
    void EncerrarSaida(EscopoImpressao& escopo, bool compartilhada);
    void ExecutarSegundaVia(int segundaVia);
    void RegistrarSegundaVia();
    void MensagemPallet();
    bool temTela() const;
    // The parts of the screen updates, on the main thread.
    void iniciarStatusAqui(int total);
    void iniciarProgressoAqui();
    void avancarProgressoAqui();
    void atualizarStatusAqui();
    static void reabrirAqui(db::Query* q);
    bool reabrirPalletAqui();  // false when the pallet query did not reopen
    void atualizarSaldoAqui();
    void painelAqui(bool visivel);

    std::unique_ptr<TCacheTrabalho> cache_;
};

}  // namespace labels
