#pragma once
// What a label job reads once and keeps for all its labels: its line's factory code and numbering
// parameters, its layouts, the station's resolution, the templates, and the statements it sends per
// label kept prepared. Internal to the generator; belongs to the job's worker thread.

#include "data/zepra_routines.h"
#include "labels/etiqueta_zpl.h"
#include "platform/db/db.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

namespace labels {

// A LAYOUT_EXP row as the rendering reads it.
struct TLinhaLayout {
    double id = 0;
    QString idTexto;      // the job's id as messages write it
    QString idLayoutExp;  // the row's key as text
    QString descricao;
    QString sql;
    bool ativo = false;
    bool novoLayout = false;
    QStringList parametrosSql;  // parameter names of `sql` (template layouts)
};

struct TCacheTrabalho {
    // Box numbering: the line's factory code, the company's mask and suffix switch.
    std::optional<QString> codigoFabrica;
    bool numeracaoLida = false;
    QString formatoNumero;
    double imprimeEmpresa = 0;

    // Layout rows and templates by layout id; the station's Zebra resolution.
    std::map<double, TLinhaLayout> layouts;
    std::map<double, std::unique_ptr<TModeloZPL>> modelos;
    QString resolucao;

    // Statements sent per label, prepared once (by the step that owns each).
    std::map<int, std::unique_ptr<db::Query>> consultas;
    std::map<int, std::unique_ptr<zepra::TBuscaValorCampo>> buscas;

    // A statement kept for the job: created on first use on `banco` with `sql`, closed for reuse.
    db::Query& consulta(int chave, const QString& banco, const QStringList& sql) {
        std::unique_ptr<db::Query>& q = consultas[chave];
        if (!q) {
            q = std::make_unique<db::Query>(banco);
            q->setSql(sql);
        }
        q->close();
        return *q;
    }
    zepra::TBuscaValorCampo& busca(int chave, const QString& tabela, const QString& campo, const QString& coluna,
                                   const QString& condicao) {
        std::unique_ptr<zepra::TBuscaValorCampo>& b = buscas[chave];
        if (!b) b = std::make_unique<zepra::TBuscaValorCampo>(tabela, campo, coluna, condicao);
        return *b;
    }
};

// Closes a kept statement when its use ends: no read stays open on the connection between labels.
class TFechaAoSair {
public:
    explicit TFechaAoSair(db::Query& q) : q_(q) {}
    ~TFechaAoSair() {
        try {
            q_.close();
        } catch (...) {
        }
    }
    TFechaAoSair(const TFechaAoSair&) = delete;
    TFechaAoSair& operator=(const TFechaAoSair&) = delete;

private:
    db::Query& q_;
};

// Keys of the job's statements.
enum TConsultaTrabalho {
    kConsultaSituacaoItem,
    kConsultaTotalItem,
    kConsultaDiasFuturos,
    kConsultaInsereLote,
    kBuscaOrdem,
    kBuscaLote,
    kBuscaIdioma,
};

}  // namespace labels
