#include "labels/U_GeraEtiquetaProducao.h"

namespace labels {

void TGeraEtiquetaTesteira::AtualizarLoteAbate() {}
bool TGeraEtiquetaTesteira::AtualizarPrateleira() { return false; }

}  // namespace labels
