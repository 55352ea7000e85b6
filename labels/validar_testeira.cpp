#include "labels/U_GeraEtiquetaProducao.h"

namespace labels {

void TGeraEtiquetaTesteira::ValidarTesteira() {}

}  // namespace labels
