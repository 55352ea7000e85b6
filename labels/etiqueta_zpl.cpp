#include "labels/etiqueta_zpl.h"

#include "data/zepra_routines.h"
#include "labels/saida_impressora.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

namespace labels {

TParametrosEtiquetaList::TParametrosEtiquetaList() = default;
TParametrosEtiquetaList::~TParametrosEtiquetaList() = default;

int TParametrosEtiquetaList::Add(PParametrosEtiqueta Value) {
    items_.emplace_back(Value);
    return Count() - 1;
}

int TParametrosEtiquetaList::Add(const QString& nome, const rtl::Variant& valor, db::FieldType tipoDados) {
    return Add(new TParametrosEtiqueta{nome, valor, tipoDados});
}

PParametrosEtiqueta TParametrosEtiquetaList::Items(int Index) const {
    if (Index < 0 || Index >= Count()) {
        throw rtl::Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
    }
    return items_[static_cast<size_t>(Index)].get();
}

PParametrosEtiqueta TParametrosEtiquetaList::Params(const QString& ParamName) const {
    const QString wanted = rtl::AnsiUpperCase(ParamName);
    for (const auto& item : items_) {
        if (item && rtl::AnsiUpperCase(item->nome) == wanted) return item.get();
    }
    return nullptr;
}

QString PreencherModeloZPL(const QString& modelo, db::Query& dados) {
    QString copia = modelo;
    const int n = dados.fieldCount();
    for (int i = 0; i < n; ++i) {
        db::Field& campo = dados.field(i);
        const QString& nome = campo.fieldName();
        // Found in the column's exact case, then replaced in any case.
        const QString marcador = QStringLiteral("<<") + nome + QStringLiteral(">>");
        if (copia.contains(marcador, Qt::CaseSensitive)) {
            copia.replace(marcador, campo.asString(), Qt::CaseInsensitive);
        }
        const QString marcadorUnicode = QStringLiteral("<<UNICODE ") + nome + QStringLiteral(">>");
        if (copia.contains(marcadorUnicode, Qt::CaseSensitive)) {
            copia.replace(marcadorUnicode, zepra::HexParaTexto(ParaAnsi(campo.asString())), Qt::CaseInsensitive);
        }
    }
    return copia;
}

namespace {

QString resolucaoDaEstacao() {
    db::Query q(QStringLiteral("Data_Base"));
    q.sql() << QStringLiteral(" select B.RESOLUCAO_IMPRESSORA_ZEBRA ")
            << QStringLiteral("   from zepra_pcp.parametro_balanca b ")
            << QStringLiteral("  where b.codigo_empresa = :codigo_empresa ")
            << QStringLiteral("    and b.estacao = :estacao ");
    q.paramByName(QStringLiteral("codigo_empresa")).setAsInteger(zepra::EmpresaAtual().toInt());
    q.paramByName(QStringLiteral("estacao")).setAsString(zepra::NomeEstacao());
    q.open();
    return q.eof() ? QStringLiteral("1") : q.field(0).asString();
}

// The value must take the declared type now: a failure belongs to the binding step, not to the
// opening of the query.
void converterParaTipo(const rtl::Variant& valor, db::FieldType tipo) {
    if (valor.isNull() || valor.isEmpty()) return;
    switch (tipo) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftAutoInc:
        (void)valor.toInt64();
        break;
    case db::ftFloat:
    case db::ftCurrency:
    case db::ftBCD:
        (void)valor.toDouble();
        break;
    case db::ftDate:
    case db::ftTime:
    case db::ftDateTime:
        (void)valor.toDateTime();
        break;
    default:
        break;
    }
}

[[noreturn]] void falhar(const QString& mensagem) { throw rtl::Exception(mensagem); }

// Fills the template once per row of the layout's data query and hands each copy to `porEtiqueta`.
void PercorrerEtiquetasZPL(const TParametrosEtiquetaList& lista, const QString& sqlFixa, double idLayout,
                           const QString& resolucao, const std::function<void(const QString&)>& porEtiqueta) {
    const QString res = ResolucaoEtiquetaZPL(resolucao);
    const QString id = rtl::FloatToStr(idLayout);

    QString sqlDados;
    QString modelo;
    {
        db::Query layout(QStringLiteral("Data_Base"));
        layout.sql() << QStringLiteral("SELECT L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, L.LAYOUT_ETIQUETA_600dpi ")
                     << QStringLiteral("  FROM ZEPRA_VEN.LAYOUT_EXP L ")
                     << QStringLiteral(" WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT_EXP ")
                     << QStringLiteral("   AND L.NOVO_LAYOUT = 1 ");
        layout.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(idLayout);
        layout.open();
        if (layout.eof()) {
            falhar(QStringLiteral("Layout Etiqueta (") + id + QStringLiteral(") não localizado. Por favor verifique."));
        }
        sqlDados = layout.field(0).asString();
        if (rtl::Trim(sqlDados).isEmpty()) {
            falhar(QStringLiteral("O campo Comando SQL do Layout Etiqueta (") + id +
                   QStringLiteral(") está vazio. Por favor verifique."));
        }
        const int coluna = res == QStringLiteral("1") ? 1 : res == QStringLiteral("2") ? 2 : 3;
        modelo = layout.field(coluna).asString();
        if (rtl::Trim(modelo).isEmpty()) {
            const QString dpi = coluna == 1 ? QStringLiteral("203") : coluna == 2 ? QStringLiteral("300") : QStringLiteral("600");
            falhar(QStringLiteral("O campo Código ZPL ") + dpi + QStringLiteral(" dpi do Layout Etiqueta (") + id +
                   QStringLiteral(") está vazio. Por favor verifique."));
        }
    }
    if (!sqlFixa.isEmpty()) sqlDados = sqlFixa;

    db::Query dados(QStringLiteral("Data_Base"));
    dados.sql() << sqlDados;
    dados.prepare();
    db::Params& params = dados.params();
    // Every parameter is checked before any is bound.
    for (int i = 0; i < params.count(); ++i) {
        if (!lista.Params(params[i].name())) {
            falhar(QStringLiteral("Parâmetro (") + params[i].name() + QStringLiteral(") informado no SQL do Layout de Etiqueta (") +
                   id + QStringLiteral(") não previsto na Rotina de Impressão"));
        }
    }
    for (int i = 0; i < params.count(); ++i) {
        const PParametrosEtiqueta p = lista.Params(params[i].name());
        try {
            params[i].setDataType(p->tipoDados);
            converterParaTipo(p->valor, p->tipoDados);
            params[i].setValue(p->valor);
        } catch (const std::exception&) {
            falhar(QStringLiteral("Atenção Problemas no parâmetro ") + params[i].name() + QStringLiteral(" com valor ") +
                   rtl::VarToStr(p->valor) + QStringLiteral(" e tipo de dados ") + QString::number(static_cast<int>(p->tipoDados)));
        }
    }
    dados.open();
    for (; !dados.eof(); dados.next()) porEtiqueta(PreencherModeloZPL(modelo, dados));
}

}  // namespace

QString ResolucaoEtiquetaZPL(const QString& resolucao) {
    const QString res = resolucao.isEmpty() ? resolucaoDaEstacao() : resolucao;
    // A station configured with no known resolution prints the 203 dpi template.
    return res == QStringLiteral("2") || res == QStringLiteral("3") ? res : QStringLiteral("1");
}

bool ImprimirEtiquetaZPL(const TParametrosEtiquetaList& lista, const QString& porta, const QString& sqlFixa,
                         double idLayout, const QString& resolucao) {
    PercorrerEtiquetasZPL(lista, sqlFixa, idLayout, resolucao, [&](const QString& etiqueta) {
        EnviarPortaImpressora(etiqueta, porta);
        zepra::RegistraUsoLayout(QStringLiteral("Data_Base"), idLayout);
    });
    return true;
}

QStringList GerarEtiquetasZPL(const TParametrosEtiquetaList& lista, const QString& sqlFixa, double idLayout,
                              const QString& resolucao) {
    QStringList etiquetas;
    PercorrerEtiquetasZPL(lista, sqlFixa, idLayout, resolucao,
                          [&](const QString& etiqueta) { etiquetas.append(etiqueta); });
    return etiquetas;
}

}  // namespace labels
