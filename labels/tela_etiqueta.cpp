/*
 * Holds one process-wide screen pointer, which is null until set and is stored and read atomically
 * from any thread.
 */
#include "labels/tela_etiqueta.h"

#include <atomic>

namespace labels {

namespace {
std::atomic<TTelaEtiqueta*> g_tela{nullptr};
}  // namespace

TTelaEtiqueta::~TTelaEtiqueta() = default;

void DefinirTelaEtiqueta(TTelaEtiqueta* tela) { g_tela.store(tela); }

TTelaEtiqueta* TelaEtiqueta() { return g_tela.load(); }

}  // namespace labels
