// The generator tests that watch real widgets and the real message dialog: the widget screen is the
// one jobs report to, as in the library.
#include "ui/framework/tela_etiqueta.h"

namespace {
const bool instalada = (ui::InstalarTelaEtiqueta(), true);
}  // namespace
