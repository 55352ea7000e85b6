#pragma once
// The checks of the production-order validation (TGeraEtiquetaTesteira::ValidarTesteira) that
// concern traced raw material: remaining pieces, the traced origin's balance, the raw-material
// return checks; and what the validation's checks share (rejecting a box, weight comparison).
//
// Thread contract: the generator's worker thread; messages reach the user through MostrarMensagem.

#include <QString>

namespace labels {

class TGeraEtiquetaTesteira;

namespace validacao {

// Fails the box: clears validouEtq and shows the message (with the error sound) at that font size.
void Rejeitar(TGeraEtiquetaTesteira& g, const QString& texto, int tamanhoFonte);

// a > b for quantities and weights. The engine's numbers are binary doubles where the server's were
// decimal, so sums such as 0.1 + 0.2 carry noise; differences below a millionth count as equal.
bool Excede(long double a, long double b);

// Pieces of the box against what the raw material entering the order can still yield. A database
// error fails the box without a message.
void ValidarPecasRestantes(TGeraEtiquetaTesteira& g);

// The production order must be started ("Iniciada"); errors are ignored.
void ValidarOrdemIniciada(TGeraEtiquetaTesteira& g);

// A raw-material return box must not take back more than entered the deboning of the order;
// errors are ignored.
void ValidarSaldoRetorno(TGeraEtiquetaTesteira& g);

// The box's weight against the balance of its traced origin (KG products only). Database errors
// propagate.
void ValidarSaldoRastreioOrigem(TGeraEtiquetaTesteira& g);

}  // namespace validacao
}  // namespace labels
