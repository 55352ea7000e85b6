#include "labels/U_GeraEtiquetaProducao.h"

#include "platform/app/fix_critical_section.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"

#include "labels/cache_trabalho.h"
#include "labels/tela_etiqueta.h"
#include "platform/core/exceptions.h"

#include <QThread>
#include <mutex>
#include <set>

namespace labels {

namespace {

const QString kIsento = QStringLiteral("ISENTO");

// Jobs started by CriarEtq whose body has not ended.
std::mutex g_trabalhosMutex;
std::set<TGeraEtiquetaTesteira*> g_trabalhos;

void esquecerTrabalho(TGeraEtiquetaTesteira* t) {
    std::lock_guard lock(g_trabalhosMutex);
    g_trabalhos.erase(t);
}

}  // namespace

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna, Synchronizer mensagens)
    : TGeradorEtiquetaBase(std::move(mensagens)), etiqueta(etq) {
    // The library creates the lock at load; making sure here (main thread) keeps a job from running
    // without it.
    app::CreatePrinterLock();
    if (etqInterna) {
        etiqueta.etiquetaInterna = true;
        quantidadeEtiquetasInternas = etiqueta.qtdEtiquetas;
        etiqueta.qtdEtiquetas = 1;
    } else {
        etiqueta.Q_ParametrosAdicionais = nullptr;
        etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
        etiqueta.etiquetaInterna = false;
    }
    dataBaseNameThread = etiqueta.dataBaseName.trimmed();
    if (dataBaseNameThread.isEmpty()) dataBaseNameThread = QStringLiteral("data_base");
    if (etiqueta.execucaoImpressao) etiqueta.execucaoImpressao->reservar();
}

TGeraEtiquetaTesteira* TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etq, bool etqInterna) {
    return CriarEtq(etq, etqInterna, {});
}

TGeraEtiquetaTesteira* TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etq, bool etqInterna,
                                                       std::function<void(bool impressa)> aoTerminar) {
    auto* t = new TGeraEtiquetaTesteira(etq, etqInterna);
    if (aoTerminar) {
        // Set before the start: the body reads it when it ends.
        t->setOnTerminate([t, aoTerminar = std::move(aoTerminar)] {
            const bool impressa = !t->fatalException() && t->etiqueta.iteracaoEtiquetas > 0 && t->validouEtq &&
                                  (t->etiquetaImpressa || !t->etiqueta.imprimeTesteira);
            aoTerminar(impressa);
        });
    }
    // Self-freeing is set before the start so that the thread never outlives its body unowned.
    t->setFreeOnTerminate(true);
    {
        std::lock_guard lock(g_trabalhosMutex);
        g_trabalhos.insert(t);
    }
    t->start();
    return t;
}

void TGeraEtiquetaTesteira::EncerrarTodos() {
    {
        std::lock_guard lock(g_trabalhosMutex);
        for (TGeraEtiquetaTesteira* t : g_trabalhos) t->terminate();
    }
    for (;;) {
        {
            std::lock_guard lock(g_trabalhosMutex);
            if (g_trabalhos.empty()) return;
        }
        app::Thread::checkSynchronize();
        QThread::msleep(5);
    }
}

void TGeraEtiquetaTesteira::execute() {
    // The job's labels leave through one print run: the one its caller shares, or its own.
    const bool compartilhada = etiqueta.execucaoImpressao != nullptr;
    std::shared_ptr<ExecucaoImpressao> execucao = std::move(etiqueta.execucaoImpressao);
    if (!execucao) {
        execucao = std::make_shared<ExecucaoImpressao>();
        execucao->setEstrada(kEstradaProducao);
    }
    EscopoImpressao escopo(*execucao, {[this] { return terminated(); },
                                       [this](const QString& aviso) { Mensagem(aviso, 9, false); },
                                       {}});
    app::TFixCriticalSection* trava = etiqueta.usaSpoolImpressora ? nullptr : app::PrinterLock();
    if (trava) trava->Enter();
    travaImpressora_ = trava;
    auto fim = [&] {
        // The job's statements go while its database is sure to be there.
        cache_.reset();
        EncerrarSaida(escopo, compartilhada);
        setProcessoTerminado(true);
        travaImpressora_ = nullptr;
        if (trava) trava->Leave();
        esquecerTrabalho(this);
    };
    try {
        PrepararExecucao();
        const int total = etiqueta.qtdEtiquetas;
        for (int i = 0; i < total; ++i) {
            if (terminated()) break;
            ++etiqueta.iteracaoEtiquetas;

            if (rtl::UpperCase(etiqueta.numeroCaixa) != kIsento &&
                (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1)) {
                etiqueta.numeroCaixa = GerarNumeroCaixa();
                // Never a label without its number (the numbering has said why).
                if (etiqueta.numeroCaixa.isEmpty()) rtl::Abort();
            }

            validouEtq = true;
            etiqueta.retornoValidacaoTesteira = true;

            if (etiqueta.validaTesteira) {
                ValidarTesteira();
                if (etiqueta.etiquetaRetornoMateriaPrima) {
                    etiqueta.pesoRetornoMateriaPrima -= static_cast<double>(etiqueta.pesoLiquido);
                    etiqueta.qtdeEtiquetaRetorno -= 1;
                    if (!validouEtq) {
                        // The job stops on this box: its outcome must not read as a success.
                        etiqueta.retornoValidacaoTesteira = false;
                        break;
                    }
                }
            }

            if (validouEtq && etiqueta.geraLoteEntrada) {
                etiqueta.producao = 1;
                RegistrarLoteEntrada();
            }
            if (etiqueta.atualizaLoteAbate == 1) AtualizarLoteAbate();
            if (validouEtq && etiqueta.atualizaPrateleira) AtualizarPrateleira();

            if (validouEtq && etiqueta.imprimeTesteira) {
                if (etiqueta.seta2ViaImpressa) {
                    ExecutarSegundaVia(1);
                    RegistrarSegundaVia();
                }
                bool impresso = ImprimirLayout(false);
                if (impresso) impresso = ImprimirLayout(true);
                // A registered box counts as printed once the printer has its labels.
                if (impresso && etiqueta.geraLoteEntrada) impresso = ConfirmarImpressao();
                if (!impresso && etiqueta.seta2ViaImpressa) ExecutarSegundaVia(0);
            }

            etiqueta.retornoValidacaoTesteira = validouEtq;

            // The label's screen updates, and the panel of a good label, in one hand-over.
            const bool confirma = validouEtq && (etiquetaImpressa || !etiqueta.imprimeTesteira);
            AtualizarTela(confirma);
            if (confirma) {
                EsperarConfirmaPesagem();
                OcultarConfirmaPesagem();
            } else {
                etiqueta.retornoValidacaoTesteira = validouEtq ? etiquetaImpressa : false;
            }
        }
    } catch (...) {
        // A step that fails has shown its own message (or none); the job just ends.
        fim();
        throw;
    }
    fim();
}

TCacheTrabalho& TGeraEtiquetaTesteira::cacheTrabalho() {
    if (!cache_) cache_ = std::make_unique<TCacheTrabalho>();
    return *cache_;
}

void TGeraEtiquetaTesteira::EncerrarSaida(EscopoImpressao& escopo, bool compartilhada) {
    // A shared run is closed by the last of its jobs.
    if (compartilhada && !escopo.execucao().liberar()) return;
    const ResumoSaida resumo = escopo.fechar();
    // Labels that failed when sent were told then; those the close found not printed are told now.
    // Nothing here may keep the end step from releasing the printer lock.
    if (resumo.tardias > 0 && !terminated()) {
        try {
            Mensagem(QStringLiteral("%1 etiqueta(s) não foram impressas:\r").arg(resumo.tardias) + resumo.texto(), 20,
                     true);
        } catch (...) {
        }
    }
}

void TGeraEtiquetaTesteira::PrepararExecucao() {
    // Self-freeing is set by CriarEtq; an object created directly stays with its owner.
    setProcessoTerminado(false);
    etiqueta.iteracaoEtiquetas = 0;
    // The status shows the count as given; the gauge runs to the count the loop uses. One hand-over.
    const int pedidas = etiqueta.qtdEtiquetas;
    if (etiqueta.qtdEtiquetas <= 0) etiqueta.qtdEtiquetas = 1;
    if (etiqueta.BarraStatus || etiqueta.BarraProgressao) {
        app::Thread::synchronize([this, pedidas] {
            iniciarStatusAqui(pedidas);
            iniciarProgressoAqui();
        });
    }
}

void TGeraEtiquetaTesteira::EsperarConfirmaPesagem() {
    QThread::msleep(800);
}

// Second-copy mark of the current box's lot entry (1 before printing, 0 when printing failed).
void TGeraEtiquetaTesteira::ExecutarSegundaVia(int segundaVia) {
    db::Query q(dataBaseNameThread);
    q.setSql({QStringLiteral(" update /*PRG #8214*/ zepra_pcp.lote_entrada "),
              QStringLiteral("    set segunda_via = %1 ").arg(segundaVia == 1 ? 1 : 0),
              QStringLiteral("  where numero_caixa = :numero_caixa ")});
    q.paramByName(QStringLiteral("numero_caixa")).setAsString(etiqueta.numeroCaixa);
    q.execSQL();
}

void TGeraEtiquetaTesteira::RegistrarSegundaVia() {
    db::Query q(dataBaseNameThread);
    q.setSql({QStringLiteral(" INSERT INTO ZEPRA_PCP.SEGUNDA_VIA ( "), QStringLiteral("    ID_LOTE_ENTRADA, "),
              QStringLiteral("    ID_MOTIVO_SEGUNDA_VIA, "), QStringLiteral("    ESTACAO) "),
              QStringLiteral(" VALUES ( "), QStringLiteral("    :ID_LOTE_ENTRADA,  "),
              QStringLiteral("    :ID_MOTIVO_SEGUNDA_VIA, "), QStringLiteral("    :ESTACAO )")});
    q.paramByName(QStringLiteral("ID_LOTE_ENTRADA")).setAsFloat(etiqueta.idLoteEntrada.toDouble());
    q.paramByName(QStringLiteral("ID_MOTIVO_SEGUNDA_VIA")).setAsFloat(etiqueta.idMotivoSegundaVia.toDouble());
    q.paramByName(QStringLiteral("ESTACAO")).setAsString(etiqueta.nomeTerminal);
    q.execSQL();
}

// ---- screen updates ---------------------------------------------------------------------------
// Each public update hands itself over to the main thread; the label loop hands all of a label's
// updates over at once. The parts below run on the main thread.

void TGeraEtiquetaTesteira::IniciarStatus() {
    app::Thread::synchronize([this] { iniciarStatusAqui(etiqueta.qtdEtiquetas); });
}

void TGeraEtiquetaTesteira::IniciarProgresso() {
    app::Thread::synchronize([this] { iniciarProgressoAqui(); });
}

void TGeraEtiquetaTesteira::AvancarProgresso() {
    app::Thread::synchronize([this] { avancarProgressoAqui(); });
}

void TGeraEtiquetaTesteira::AtualizarStatus() {
    app::Thread::synchronize([this] { atualizarStatusAqui(); });
}

void TGeraEtiquetaTesteira::AtualizarRastreabilidade() {
    app::Thread::synchronize([this] { reabrirAqui(etiqueta.Q_Rastreabilidade); });
}

void TGeraEtiquetaTesteira::AtualizarResumo() {
    app::Thread::synchronize([this] { reabrirAqui(etiqueta.Q_Resumo); });
}

void TGeraEtiquetaTesteira::AtualizarBuscaPallet() {
    bool falhou = false;
    app::Thread::synchronize([&] { falhou = !reabrirPalletAqui(); });
    // The message step goes to the main thread itself.
    if (falhou) MensagemPallet();
}

void TGeraEtiquetaTesteira::AtualizarSaldoProducao() {
    app::Thread::synchronize([this] { atualizarSaldoAqui(); });
}

void TGeraEtiquetaTesteira::MostrarConfirmaPesagem() {
    if (etiqueta.pnlConfirmaPesagem) app::Thread::synchronize([this] { painelAqui(true); });
}

void TGeraEtiquetaTesteira::OcultarConfirmaPesagem() {
    if (etiqueta.pnlConfirmaPesagem) app::Thread::synchronize([this] { painelAqui(false); });
}

bool TGeraEtiquetaTesteira::temTela() const {
    const TEtiqueta& e = etiqueta;
    return e.BarraProgressao || e.BarraStatus || e.Q_Rastreabilidade || e.Q_Resumo || e.Q_BuscaPallet ||
           e.Q_SaldoProducao;
}

void TGeraEtiquetaTesteira::AtualizarTela(bool confirmaPesagem) {
    const bool painel = confirmaPesagem && etiqueta.pnlConfirmaPesagem;
    if (!temTela() && !painel) return;
    // The gauge, the status bar, the caller's queries and the panel in one hand-over; a pallet query
    // that cannot reopen shows its message before the balance and the panel, as the single updates do.
    bool palletFalhou = false;
    app::Thread::synchronize([&] {
        avancarProgressoAqui();
        atualizarStatusAqui();
        reabrirAqui(etiqueta.Q_Rastreabilidade);
        reabrirAqui(etiqueta.Q_Resumo);
        palletFalhou = !reabrirPalletAqui();
        if (palletFalhou) return;
        atualizarSaldoAqui();
        if (painel) painelAqui(true);
    });
    if (!palletFalhou) return;
    MensagemPallet();
    app::Thread::synchronize([&] {
        atualizarSaldoAqui();
        if (painel) painelAqui(true);
    });
}

void TGeraEtiquetaTesteira::MensagemPallet() {
    Mensagem(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20, true);
}

void TGeraEtiquetaTesteira::iniciarStatusAqui(int total) {
    TTelaEtiqueta* tela = TelaEtiqueta();
    if (etiqueta.BarraStatus && tela)
        tela->IniciarStatus(etiqueta.BarraStatus, QStringLiteral("Etiquetas : 1 de ") + rtl::IntToStr(total));
}

void TGeraEtiquetaTesteira::iniciarProgressoAqui() {
    TTelaEtiqueta* tela = TelaEtiqueta();
    if (etiqueta.BarraProgressao && tela) tela->IniciarProgresso(etiqueta.BarraProgressao, etiqueta.qtdEtiquetas);
}

void TGeraEtiquetaTesteira::avancarProgressoAqui() {
    TTelaEtiqueta* tela = TelaEtiqueta();
    if (etiqueta.BarraProgressao && tela) tela->AvancarProgresso(etiqueta.BarraProgressao);
}

void TGeraEtiquetaTesteira::atualizarStatusAqui() {
    TTelaEtiqueta* tela = TelaEtiqueta();
    if (etiqueta.BarraStatus && tela)
        tela->MostrarStatus(etiqueta.BarraStatus, QStringLiteral("Etiquetas Impressas: ") +
                                                      rtl::IntToStr(etiqueta.iteracaoEtiquetas) + QStringLiteral(" de ") +
                                                      rtl::IntToStr(etiqueta.qtdEtiquetas));
}

// Closes and reopens a query of the caller; its errors do not concern the job.
void TGeraEtiquetaTesteira::reabrirAqui(db::Query* q) {
    if (!q) return;
    try {
        q->close();
        q->open();
    } catch (...) {
    }
}

bool TGeraEtiquetaTesteira::reabrirPalletAqui() {
    db::Query* q = etiqueta.Q_BuscaPallet;
    if (!q) return true;
    try {
        q->close();
    } catch (...) {
        return true;
    }
    try {
        q->open();
    } catch (...) {
        return false;
    }
    return true;
}

void TGeraEtiquetaTesteira::atualizarSaldoAqui() {
    db::Query* q = etiqueta.Q_SaldoProducao;
    if (!q) return;
    try {
        const QString codigo = q->fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString();
        q->close();
        q->open();
        if (!codigo.isEmpty())
            q->locate(QStringLiteral("CODIGO_PRODUTO"), codigo);
        else
            q->close();
    } catch (...) {
    }
}

void TGeraEtiquetaTesteira::painelAqui(bool visivel) {
    TTelaEtiqueta* tela = TelaEtiqueta();
    if (!etiqueta.pnlConfirmaPesagem || !tela) return;
    try {
        tela->MostrarPainel(etiqueta.pnlConfirmaPesagem, visivel);
    } catch (...) {
    }
}

}  // namespace labels
