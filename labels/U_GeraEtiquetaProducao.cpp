#include "labels/U_GeraEtiquetaProducao.h"

namespace labels {

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna, Synchronizer mensagens)
    : TGeradorEtiquetaBase(std::move(mensagens)), etiqueta(etq) {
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
}

TGeraEtiquetaTesteira* TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etq, bool etqInterna) {
    auto* t = new TGeraEtiquetaTesteira(etq, etqInterna);
    t->setFreeOnTerminate(true);
    t->start();
    return t;
}

void TGeraEtiquetaTesteira::execute() {}
void TGeraEtiquetaTesteira::PrepararExecucao() {}
void TGeraEtiquetaTesteira::ExecutarSegundaVia(int) {}
void TGeraEtiquetaTesteira::RegistrarSegundaVia() {}
void TGeraEtiquetaTesteira::IniciarStatus() {}
void TGeraEtiquetaTesteira::IniciarProgresso() {}
void TGeraEtiquetaTesteira::AvancarProgresso() {}
void TGeraEtiquetaTesteira::AtualizarStatus() {}
void TGeraEtiquetaTesteira::AtualizarRastreabilidade() {}
void TGeraEtiquetaTesteira::AtualizarResumo() {}
void TGeraEtiquetaTesteira::AtualizarBuscaPallet() {}
void TGeraEtiquetaTesteira::AtualizarSaldoProducao() {}
void TGeraEtiquetaTesteira::MostrarConfirmaPesagem() {}
void TGeraEtiquetaTesteira::OcultarConfirmaPesagem() {}

}  // namespace labels
