#include "labels/U_RastreioOrigem.h"

#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/rastreio_materia_prima.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"

namespace labels {

// Received weight is what the reception's own lot entries brought in; produced weight is what
// production boxes (not returns) took from it.
TRastreioOrigem BuscarRastreioOrigem(double idRecepcaoItemRastreado) {
    // The query runs on the connection named "Data_Base", whatever database the job itself names
    // in dataBaseNameThread.
    db::Query q(QStringLiteral("Data_Base"));
    // The comma join to lote_entrada is an inner join, so an item with no lot entries, or one
    // marked ignorar_recepcao, returns no row. Recepcionado sums the lots with a reception item.
    // Produzido sums the lots with no reception item, a PCP table and no return-lot item. Saldo is
    // the first minus the second: 100 kg received and 30 kg boxed gives 70.
    q.setSql({
        QStringLiteral("select i.id_recepcao_item_rastreado,"),
        QStringLiteral("       r.id_recepcao_produto id_ordemRecebimento,"),
        QStringLiteral("       r.data_recepcao,"),
        QStringLiteral("       pr.codigo_produto \"Produto\","),
        QStringLiteral("       substr(pr.descricao, 1, 40) \"Descrição\","),
        QStringLiteral("       i.sif \"SIF\","),
        QStringLiteral("       nvl(i.tipo , r.tipo_certificado ) \"Tipo Doc\","),
        QStringLiteral("       nvl(i.documento ,r.certificado_sanitario) \"Documento\","),
        QStringLiteral("       i.data_producao \"Data Produção\","),
        QStringLiteral("       i.data_validade \"Data Validade\","),
        QStringLiteral("       i.lote \"Lote\","),
        QStringLiteral("       pr.codigo_unidade_medida,"),
        QStringLiteral(
            "       nvl(sum(case when l.id_item_recepcao_produto is not null then l.peso end),0) -"),
        QStringLiteral(
            "       nvl(sum(case when l.id_item_recepcao_produto is null and l.id_tabela_pcp is not null"),
        QStringLiteral(
            "                     and l.id_item_lote_devolucao is null then l.peso end),0) \"Saldo\","),
        QStringLiteral("       nvl(sum(case when l.id_item_recepcao_produto is not null then l.peso end),0) "
                       "\"Recepcionado\","),
        QStringLiteral(
            "       nvl(sum(case when l.id_item_recepcao_produto is null and l.id_tabela_pcp is not null"),
        QStringLiteral(
            "                     and l.id_item_lote_devolucao is null then l.peso end),0) \"Produzido\""),
        QStringLiteral("  from zepra_pcp.recepcao_item_rastreado i, zepra_ven.recepcao_produto r,"),
        QStringLiteral("       zepra_ven.produto pr, zepra_pcp.lote_entrada l"),
        QStringLiteral(" where r.id_recepcao_produto = i.id_recepcao_produto"),
        QStringLiteral("   and pr.sequencial_produto = i.sequencial_produto"),
        QStringLiteral("   and l.id_rastreio_origem = i.id_recepcao_item_rastreado"),
        QStringLiteral("   and nvl(i.ignorar_recepcao,0) = 0"),
        QStringLiteral("   and i.id_recepcao_item_rastreado = :id_recepcao_item_rastreado"),
        QStringLiteral(" group by i.id_recepcao_item_rastreado, pr.codigo_produto, pr.descricao, "
                       "pr.codigo_unidade_medida,"),
        QStringLiteral("          i.sif, i.tipo, r.tipo_certificado, i.documento, r.certificado_sanitario,"),
        QStringLiteral(
            "          i.data_producao, i.data_validade, i.lote, r.id_recepcao_produto, r.data_recepcao"),
    });
    q.paramByName(QStringLiteral("id_recepcao_item_rastreado")).setAsFloat(idRecepcaoItemRastreado);
    q.open();

    // With no row, every weight stays 0 and the unit stays empty, so the check below passes the
    // label.
    TRastreioOrigem r;
    if (q.isEmpty())
        return r;
    r.idOrdemRecebimento = q.fieldByName(QStringLiteral("id_ordemRecebimento")).asFloat();
    r.dataRecebimento = q.fieldByName(QStringLiteral("data_recepcao")).asDateTime();
    r.idRastreioOrigem = q.fieldByName(QStringLiteral("id_recepcao_item_rastreado")).asFloat();
    r.pesoRecepcionado = q.fieldByName(QStringLiteral("Recepcionado")).asFloat();
    r.pesoProduzido = q.fieldByName(QStringLiteral("Produzido")).asFloat();
    r.saldoProduzir = q.fieldByName(QStringLiteral("Saldo")).asFloat();
    r.unidadeMedida = q.fieldByName(QStringLiteral("codigo_unidade_medida")).asString();
    return r;
}

namespace validacao {

void ValidarSaldoRastreioOrigem(TGeraEtiquetaTesteira& g) {
    const TEtiqueta& e = g.etiqueta;
    const TRastreioOrigem r = BuscarRastreioOrigem(e.idRastreioOrigem.toDouble());
    // A raw-material return label is weighed by its own return weight and any other label by its
    // net weight. The double is widened so that both are compared as long double.
    const long double peso =
        e.etiquetaRetornoMateriaPrima ? static_cast<long double>(e.pesoRetornoMateriaPrima) : e.pesoLiquido;
    // Only an item measured in kilograms is checked, in any letter case. Any other unit, including
    // the empty unit of a missing row, passes whatever the weight.
    if (!Excede(peso, r.saldoProduzir) || rtl::UpperCase(r.unidadeMedida) != QStringLiteral("KG"))
        return;
    // The message gives the received and produced kilograms with two decimals, the reception order
    // and its date, and the trace id.
    Rejeitar(g,
             QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: ") +
                 rtl::FormatFloat(QStringLiteral("#####0.00"), r.pesoRecepcionado) +
                 QStringLiteral(" Kg, Quantidade Produzida ") +
                 rtl::FormatFloat(QStringLiteral("#####0.00"), r.pesoProduzido) +
                 QStringLiteral(" Kg. Ordem de Recebimento ") + rtl::FloatToStr(r.idOrdemRecebimento) +
                 QStringLiteral(" de ") + rtl::DateToStr(r.dataRecebimento) +
                 QStringLiteral(" ID. Rastreio: ") + rtl::FloatToStr(r.idRastreioOrigem),
             18);
}

}  // namespace validacao
}  // namespace labels
