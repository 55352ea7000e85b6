#include "labels/U_GeraEtiquetaProducao.h"

namespace labels {

bool TGeraEtiquetaTesteira::ImprimirLayout(bool) { return false; }

}  // namespace labels
