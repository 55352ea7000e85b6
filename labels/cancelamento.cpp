#include "labels/U_GeraEtiquetaProducao.h"

namespace labels {

void TGeraEtiquetaTesteira::CancelarLoteEntrada(const QString&) {}
void TGeraEtiquetaTesteira::AtualizarRegistroAbate(TEtiqueta) {}

}  // namespace labels
