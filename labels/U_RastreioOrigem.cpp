#include "labels/U_RastreioOrigem.h"

namespace labels {

TRastreioOrigem BuscarRastreioOrigem(double) { return {}; }

}  // namespace labels
