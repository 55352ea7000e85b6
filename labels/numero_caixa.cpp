#include "labels/U_GeraEtiquetaProducao.h"

namespace labels {

QString TGeraEtiquetaTesteira::GerarNumeroCaixa() { return {}; }

}  // namespace labels
