#include "labels/U_GeraEtiquetaProducao.h"

#include "platform/app/fix_critical_section.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"

#include <QLabel>
#include <QProgressBar>
#include <QSizeGrip>
#include <QStatusBar>
#include <QThread>
#include <QWidget>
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

// Runs fn on the main thread and drops whatever it raises (screen updates whose errors do not
// concern the job).
void semErros(const std::function<void()>& fn) {
    try {
        app::Thread::synchronize(fn);
    } catch (...) {
    }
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
    auto* t = new TGeraEtiquetaTesteira(etq, etqInterna);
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
    auto fim = [&] {
        EncerrarSaida(escopo, compartilhada);
        setProcessoTerminado(true);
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
                (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1))
                etiqueta.numeroCaixa = GerarNumeroCaixa();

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

            AvancarProgresso();
            AtualizarStatus();
            AtualizarRastreabilidade();
            AtualizarResumo();
            AtualizarBuscaPallet();
            AtualizarSaldoProducao();

            if (validouEtq && (etiquetaImpressa || !etiqueta.imprimeTesteira)) {
                MostrarConfirmaPesagem();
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
    IniciarStatus();
    if (etiqueta.qtdEtiquetas <= 0) etiqueta.qtdEtiquetas = 1;
    IniciarProgresso();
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

// ---- screen updates (main thread) -------------------------------------------------------------

void TGeraEtiquetaTesteira::IniciarStatus() {
    app::Thread::synchronize([this] {
        QStatusBar* barra = etiqueta.BarraStatus;
        if (!barra) return;
        // The panels leave the bar (their owner keeps them); the bar then shows one text.
        for (QWidget* painel : barra->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<QSizeGrip*>(painel)) continue;
            barra->removeWidget(painel);
        }
        barra->showMessage(QStringLiteral("Etiquetas : 1 de ") + rtl::IntToStr(etiqueta.qtdEtiquetas));
    });
}

void TGeraEtiquetaTesteira::IniciarProgresso() {
    app::Thread::synchronize([this] {
        if (!etiqueta.BarraProgressao) return;
        etiqueta.BarraProgressao->setMaximum(etiqueta.qtdEtiquetas);
        etiqueta.BarraProgressao->setValue(0);
    });
}

void TGeraEtiquetaTesteira::AvancarProgresso() {
    app::Thread::synchronize([this] {
        if (!etiqueta.BarraProgressao) return;
        etiqueta.BarraProgressao->setValue(etiqueta.BarraProgressao->value() + 1);
    });
}

void TGeraEtiquetaTesteira::AtualizarStatus() {
    app::Thread::synchronize([this] {
        if (!etiqueta.BarraStatus) return;
        etiqueta.BarraStatus->showMessage(QStringLiteral("Etiquetas Impressas: ") +
                                          rtl::IntToStr(etiqueta.iteracaoEtiquetas) + QStringLiteral(" de ") +
                                          rtl::IntToStr(etiqueta.qtdEtiquetas));
    });
}

void TGeraEtiquetaTesteira::AtualizarRastreabilidade() {
    semErros([this] {
        if (!etiqueta.Q_Rastreabilidade) return;
        etiqueta.Q_Rastreabilidade->close();
        etiqueta.Q_Rastreabilidade->open();
    });
}

void TGeraEtiquetaTesteira::AtualizarResumo() {
    semErros([this] {
        if (!etiqueta.Q_Resumo) return;
        etiqueta.Q_Resumo->close();
        etiqueta.Q_Resumo->open();
    });
}

void TGeraEtiquetaTesteira::AtualizarBuscaPallet() {
    bool falhou = false;
    semErros([&] {
        if (!etiqueta.Q_BuscaPallet) return;
        etiqueta.Q_BuscaPallet->close();
        try {
            etiqueta.Q_BuscaPallet->open();
        } catch (...) {
            falhou = true;
        }
    });
    // The message step goes to the main thread itself.
    if (falhou) Mensagem(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20, true);
}

void TGeraEtiquetaTesteira::AtualizarSaldoProducao() {
    semErros([this] {
        db::Query* q = etiqueta.Q_SaldoProducao;
        if (!q) return;
        const QString codigo = q->fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString();
        q->close();
        q->open();
        if (!codigo.isEmpty())
            q->locate(QStringLiteral("CODIGO_PRODUTO"), codigo);
        else
            q->close();
    });
}

void TGeraEtiquetaTesteira::MostrarConfirmaPesagem() {
    semErros([this] {
        if (!etiqueta.pnlConfirmaPesagem) return;
        etiqueta.pnlConfirmaPesagem->setVisible(true);
        etiqueta.pnlConfirmaPesagem->repaint();
    });
}

void TGeraEtiquetaTesteira::OcultarConfirmaPesagem() {
    semErros([this] {
        if (!etiqueta.pnlConfirmaPesagem) return;
        etiqueta.pnlConfirmaPesagem->setVisible(false);
    });
}

}  // namespace labels
