#pragma once
// Test support for the generator: a job whose messages are recorded instead of shown, and small
// database helpers for the generator's tables.

#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/tests/labels_test_support.h"

#include <QList>
#include <QString>

namespace labels::testing {

// A generator job run by the test: messages are recorded (the operator's Ok is immediate), the
// object stays with the test (no self-freeing).
struct GeradorTeste : TGeraEtiquetaTesteira {
    explicit GeradorTeste(const TEtiqueta& e, bool interna = false)
        : TGeraEtiquetaTesteira(e, interna, [this](const std::function<void()>&) {
              mensagens.append({mensagemSincronizada, tamanhoFonteMsg, disparaSomErro});
          }) {}
    using TGeraEtiquetaTesteira::execute;
    QList<MensagemVista> mensagens;
};

// First column of the first row of a query on "Data_Base" (Null when there is no row).
rtl::Variant valorSql(const QString& sql);
// Rows a query on "Data_Base" returns.
int contarSql(const QString& sql);
// Drops and recreates a sequence so that its next value is `proximo`.
void reiniciarSequencia(const QString& nome, long long proximo);

}  // namespace labels::testing
