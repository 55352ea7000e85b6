#include "labels/U_GeraEtiquetaProducao.h"

namespace labels {

void TGeraEtiquetaTesteira::RegistrarLoteEntrada() {}

}  // namespace labels
