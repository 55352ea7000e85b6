#pragma once
// Test support for the label tests: a generator base whose messages are recorded instead of shown,
// and a settings file (ports mapped into a temp folder) installed before the first settings read.

#include "labels/gerador_etiqueta_base.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace labels::testing {

struct MensagemVista {
    QString texto;
    int tamanho = 0;
    bool som = false;
    bool operator==(const MensagemVista& o) const { return texto == o.texto && tamanho == o.tamanho && som == o.som; }
};

// Records each message the step would show; the operator's Ok is immediate.
class GeradorGravado : public TGeradorEtiquetaBase {
public:
    GeradorGravado()
        : TGeradorEtiquetaBase([this](const std::function<void()>&) {
              mensagens.append({mensagemSincronizada, tamanhoFonteMsg, disparaSomErro});
          }) {}
    QList<MensagemVista> mensagens;
};

inline QByteArray lerArquivo(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

inline void gravarArquivo(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// The folder the test settings map LPT1 (lpt1.fifo) and COM1 (com1.txt) into; set once per process.
QString pastaPortas();

}  // namespace labels::testing
