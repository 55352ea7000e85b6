#include "labels/U_GeraEtiquetaProducao.h"

namespace labels {


}  // namespace labels
