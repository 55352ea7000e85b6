// Raw-material traceability checks of the validation: the pieces a box may still take from the raw
// material that entered its order, and the checks of a box that returns raw material to stock.

#include "labels/rastreio_materia_prima.h"

#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"

#include <exception>

namespace labels::validacao {

namespace {

// Heads entering production times the item's factor (pieces per head), less the pieces already
// packed for the product, for other products of its group (in heads, back to pieces) and for the
// products it is composed of.
QStringList SqlPecasRestantes() {
    // Deboning weighings of the item's order made on a deboning line (heads a and b).
    const QStringList pesagensDaOrdem = {
        QStringLiteral("                             WHERE PD.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO"),
        QStringLiteral("                               AND OP.ID_TABELA_PCP = T.ID_TABELA_PCP"),
        QStringLiteral("                               AND T.ID_TABELA_PCP = I.ID_TABELA_PCP"),
        QStringLiteral("                               AND LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO"),
        QStringLiteral("                               AND LP.TIPO_PROCESSO = 'D'"),
    };
    // Carcasses slaughtered on the order's date for its company, weighed and classified, for an
    // order on a slaughter line (heads c and d).
    const QStringList carcacasDaOrdem = {
        QStringLiteral("                             WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE"),
        QStringLiteral("                               AND L.ID_ORDEM_COMPRA_GADO = O.ID_ORDEM_COMPRA_GADO"),
        QStringLiteral("                               AND O.DATA_ABATE = T.DATA_PROGRAMACAO"),
        QStringLiteral("                               AND O.CODIGO_EMPRESA = T.CODIGO_EMPRESA"),
        QStringLiteral("                               AND T.ID_TABELA_PCP = I.ID_TABELA_PCP"),
        QStringLiteral("                               AND LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO"),
        QStringLiteral("                               AND LP.TIPO_PROCESSO = 'M'"),
        QStringLiteral("                               AND L.ID_LOTE_ABATE = R.ID_LOTE_ABATE"),
        QStringLiteral("                               AND C.ID_CARCACA_PESAGEM = R.ID_CARCACA_PESAGEM"),
        QStringLiteral("                               AND IT.ID_ITEM_TABELA_PCP = I.ID_ITEM_TABELA_PCP"),
    };
    // The query is assembled from fragments: each order filter (pesagensDaOrdem, carcacasDaOrdem)
    // is spliced in twice, once per head count that uses it. Entering heads add four counts:
    // deboning weighings whose product is in the item's raw-material group, deboning weighings
    // with no group mapping for that group, carcasses of sales-order items that meet their
    // destination's traceability model, and carcasses of items without a sales order sent to
    // domestic deboning destinations. Example: 10 heads at factor 4 give 40 pieces; 12 pieces of
    // the product, 3 group heads (12 pieces) and 5 composition pieces leave 40 - 29 = 11.
    return QStringList{
               QStringLiteral(
                   "SELECT /*PRG# 8214*/ ROUND(QUANTIDADE_PC_ENTRADA_CONV - (QUANTIDADE_PC_SAIDA_PRODUTO + "
                   "QUANTIDADE_PC_SAIDA_GRUPO + QUANTIDADE_PC_COMPOSICAO), 2) QUANTIDADE_PC_RESTANTE"),
               QStringLiteral("  FROM (SELECT QUANTIDADE_PC_SAIDA_PRODUTO,"),
               QStringLiteral("               QUANTIDADE_PC_COMPOSICAO,"),
               QStringLiteral(
                   "               ROUND((QUANTIDADE_PC_SAIDA_GRUPO * FATOR_RASTREABILIDADE_DESOSSA),2) "
                   "QUANTIDADE_PC_SAIDA_GRUPO,"),
               QStringLiteral("               (QUANTIDADE_CABECA_ENTRADA * FATOR_RASTREABILIDADE_DESOSSA) "
                              "QUANTIDADE_PC_ENTRADA_CONV"),
               QStringLiteral("          FROM (SELECT I.FATOR_RASTREABILIDADE_DESOSSA,"),
               QStringLiteral("                       NVL((SELECT "
                              "SUM(DECODE(NVL(II.FATOR_RASTREABILIDADE_DESOSSA,1),0,L.QUANTIDADE,"
                              "L.QUANTIDADE/NVL(II.FATOR_RASTREABILIDADE_DESOSSA,1)))"),
               QStringLiteral(
                   "                              FROM ZEPRA_PCP.LOTE_ENTRADA L, ZEPRA_VEN.PRODUTO PR, "
                   "ZEPRA_PCP.ITEM_TABELA_PCP II"),
               QStringLiteral(
                   "                             WHERE L.SEQUENCIAL_PRODUTO = PR.SEQUENCIAL_PRODUTO"),
               QStringLiteral("                               AND PR.ID_GRUPO = P.ID_GRUPO"),
               QStringLiteral("                               AND PR.CODIGO_PRODUTO <> P.CODIGO_PRODUTO"),
               QStringLiteral("                               AND L.ID_TABELA_PCP = II.ID_TABELA_PCP"),
               QStringLiteral(
                   "                               AND II.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO"),
               QStringLiteral(
                   "                               AND II.ID_ITEM_TABELA_PCP = L.ID_ITEM_TABELA_PCP"),
               QStringLiteral("                               AND II.id_tabela_pcp = i.Id_Tabela_Pcp), 0) "
                              "QUANTIDADE_PC_SAIDA_GRUPO,"),
               QStringLiteral("                       NVL((SELECT MAX(SUM(L.QUANTIDADE))"),
               QStringLiteral(
                   "                              FROM ZEPRA_PCP.LOTE_ENTRADA L, ZEPRA_VEN.PRODUTO PR, "
                   "ZEPRA_PCP.FAMILIA_COMPOSICAO_PRODUTO F"),
               QStringLiteral("                             WHERE L.ID_TABELA_PCP = I.ID_TABELA_PCP"),
               QStringLiteral(
                   "                               AND L.SEQUENCIAL_PRODUTO = PR.SEQUENCIAL_PRODUTO"),
               QStringLiteral(
                   "                               AND F.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO"),
               QStringLiteral("                               AND F.ID_GRUPO = PR.ID_GRUPO"),
               QStringLiteral("                             GROUP BY L.SEQUENCIAL_PRODUTO), 0) +"),
               QStringLiteral("                       NVL((SELECT SUM(L.QUANTIDADE)"),
               QStringLiteral("                              FROM ZEPRA_PCP.LOTE_ENTRADA L, "
                              "ZEPRA_PCP.FAMILIA_COMPOSICAO_PRODUTO F"),
               QStringLiteral("                             WHERE L.ID_TABELA_PCP = I.ID_TABELA_PCP"),
               QStringLiteral("                               AND F.ID_GRUPO = P.ID_GRUPO"),
               QStringLiteral(
                   "                               AND F.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO), 0) "
                   "QUANTIDADE_PC_COMPOSICAO,"),
               QStringLiteral("                       NVL((SELECT SUM(L.QUANTIDADE)"),
               QStringLiteral("                              FROM ZEPRA_PCP.LOTE_ENTRADA L"),
               QStringLiteral(
                   "                             WHERE L.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO"),
               QStringLiteral("                               AND l.id_tabela_pcp = i.Id_Tabela_Pcp), 0) "
                              "QUANTIDADE_PC_SAIDA_PRODUTO,"),
               QStringLiteral("                       NVL((SELECT COUNT(1)"),
               QStringLiteral("                              FROM ZEPRA_PEC.PESAGEM_DESOSSA PD, "
                              "ZEPRA_PCP.ORDEM_PRODUCAO OP, "
                              "ZEPRA_PCP.TABELA_PCP T,"),
               QStringLiteral("                                   ZEPRA_PCP.LINHA_PRODUCAO LP, "
                              "ZEPRA_PCP.GRUPO_MATERIA_PRIMA GM"),
           } +
           pesagensDaOrdem +
           QStringList{
               QStringLiteral(
                   "                               AND GM.SEQUENCIAL_PRODUTO = PD.SEQUENCIAL_PRODUTO"),
               QStringLiteral("                               AND GM.ID_GRUPO = P.ID_GRUPO) +"),
               QStringLiteral("                           (SELECT COUNT(1)"),
               QStringLiteral("                              FROM ZEPRA_PEC.PESAGEM_DESOSSA PD, "
                              "ZEPRA_PCP.ORDEM_PRODUCAO OP, "
                              "ZEPRA_PCP.TABELA_PCP T,"),
               QStringLiteral("                                   ZEPRA_PCP.LINHA_PRODUCAO LP"),
           } +
           pesagensDaOrdem +
           QStringList{
               QStringLiteral("                               AND NOT EXISTS (SELECT 1 FROM "
                              "ZEPRA_PCP.GRUPO_MATERIA_PRIMA GM"),
               QStringLiteral("                                                WHERE GM.SEQUENCIAL_PRODUTO = "
                              "PD.SEQUENCIAL_PRODUTO"),
               QStringLiteral(
                   "                                                  AND GM.ID_GRUPO = P.ID_GRUPO)) +"),
               QStringLiteral("                           (SELECT COUNT(1)"),
               QStringLiteral(
                   "                              FROM ZEPRA_PEC.CARCACA_PESAGEM C, ZEPRA_PEC.LOTE_ABATE L, "
                   "ZEPRA_PEC.ORDEM_COMPRA_GADO O,"),
               QStringLiteral(
                   "                                   ZEPRA_PCP.TABELA_PCP T, ZEPRA_PCP.LINHA_PRODUCAO LP, "
                   "ZEPRA_PEC.REGISTRO_ABATE R,"),
               QStringLiteral("                                   ZEPRA_PCP.ITEM_TABELA_PCP IT, "
                              "ZEPRA_VEN.ORDEM_VENDA OV, "
                              "ZEPRA_PEC.DESTINO_ABATE DA"),
           } +
           carcacasDaOrdem +
           QStringList{
               QStringLiteral("                               AND IT.ID_ORDEM_VENDA = OV.ID_ORDEM_VENDA"),
               QStringLiteral("                               AND OV.ID_DESTINO_ABATE = DA.ID_DESTINO_ABATE"),
               QStringLiteral("                               AND ((DA.MODELO_RASTREABILIDADE = 'N' AND "
                              "R.RESULTADO_CLASSIFICACAO "
                              "IN ('EX', 'NR'))"),
               QStringLiteral(
                   "                                 OR (DA.MODELO_RASTREABILIDADE IN ('S','B') AND "
                   "R.RESULTADO_CLASSIFICACAO = 'EX'))) +"),
               QStringLiteral("                           (SELECT COUNT(1)"),
               QStringLiteral(
                   "                              FROM ZEPRA_PEC.CARCACA_PESAGEM C, ZEPRA_PEC.LOTE_ABATE L, "
                   "ZEPRA_PEC.ORDEM_COMPRA_GADO O,"),
               QStringLiteral(
                   "                                   ZEPRA_PCP.TABELA_PCP T, ZEPRA_PCP.LINHA_PRODUCAO LP, "
                   "ZEPRA_PEC.REGISTRO_ABATE R,"),
               QStringLiteral("                                   ZEPRA_PCP.ITEM_TABELA_PCP IT, "
                              "ZEPRA_PEC.DESTINO_ABATE DA"),
           } +
           carcacasDaOrdem +
           QStringList{
               QStringLiteral("                               AND IT.ID_ORDEM_VENDA IS NULL"),
               QStringLiteral("                               AND DA.MERCADO_INTERNO = 1"),
               QStringLiteral(
                   "                               AND DA.TIPO_DESTINO = 'D'), 0) QUANTIDADE_CABECA_ENTRADA"),
               QStringLiteral("                  FROM ZEPRA_PCP.ITEM_TABELA_PCP I, ZEPRA_VEN.PRODUTO P"),
               QStringLiteral("                 WHERE I.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO"),
               QStringLiteral("                   AND I.ID_ITEM_TABELA_PCP = :ID_ITEM_TABELA_PCP"),
               QStringLiteral("                   AND P.CODIGO_PRODUTO = :CODIGO_PRODUTO))"),
           };
}

// Builds the rejection text. The remaining amount arrives already as text, taken from the result
// field, so it is shown as the database returned it. When no row was found that text is empty and
// the message shows "()".
QString MensagemPecasRestantes(int informada, const QString& restante) {
    return QStringLiteral("Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (") +
           rtl::IntToStr(informada) + QStringLiteral(") ultrapassou a quantidade restante possível(") +
           restante + QStringLiteral(") em Relação a Matéria Prima que Entrou na Produção!");
}

}  // namespace

// Runs the remaining-pieces query for the box's item and product, then compares the box against
// the result with Excede, so a gap under a millionth does not reject. Example: 11 pieces remaining
// and qtdPC 12 rejects at font size 18; qtdPC 11 passes.
void ValidarPecasRestantes(TGeraEtiquetaTesteira& g) {
    const TEtiqueta& e = g.etiqueta;
    double restante = 0;
    QString textoRestante;
    try {
        // A new query is built and prepared on every call; unlike the lot insert, this one is not
        // kept in the job cache.
        db::Query q(g.dataBaseNameThread);
        q.setSql(SqlPecasRestantes());
        q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(e.codigoProduto);
        q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).setAsFloat(e.idItemTabelaPcp.toDouble());
        q.open();
        // With no matching item and product the remaining amount stays 0, so any positive quantity
        // on the box is rejected below.
        if (!q.isEmpty()) {
            const db::Field& f = q.fieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE"));
            restante = f.asFloat();
            textoRestante = f.asString();
        }
    } catch (const std::exception&) {
        // Without the traced quantities the box cannot be vouched for.
        g.validouEtq = false;
        // Leaving here skips both comparisons, so the box fails without a message, unlike the
        // rejections below.
        return;
    }
    // A raw-material return box is first checked by its label count. If that fails, the early
    // return keeps the piece check below from showing a second message. If it passes, the piece
    // check still runs.
    if (e.etiquetaRetornoMateriaPrima && Excede(e.qtdEtiquetas, restante)) {
        Rejeitar(g, MensagemPecasRestantes(e.qtdEtiquetas, textoRestante), 18);
        return;
    }
    // Every box, raw-material return or not, must fit its piece count within the remaining amount.
    if (Excede(e.qtdPC, restante))
        Rejeitar(g, MensagemPecasRestantes(e.qtdPC, textoRestante), 18);
}

// Asks the production-control package for the order's situation, cut to 30 characters, and
// requires exactly "Iniciada". Any other text rejects the box. A database error leaves naoIniciada
// false, so the box passes.
void ValidarOrdemIniciada(TGeraEtiquetaTesteira& g) {
    bool naoIniciada = false;
    try {
        db::Query q(g.dataBaseNameThread);
        q.setSql(
            {QStringLiteral(
                 "select /*PRG #8214*/ "
                 "substr(zepra_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(:id_tabela_pcp),1,30) "
                 "situacao"),
             QStringLiteral("  from dual")});
        // The order is identified by the box's table id, sent as a float.
        q.paramByName(QStringLiteral("id_tabela_pcp")).setAsFloat(g.etiqueta.idTabelaPcp.toDouble());
        q.open();
        // The comparison is exact and case-sensitive, so a situation that differs only in case or
        // spacing counts as not started.
        naoIniciada = q.fieldByName(QStringLiteral("situacao")).asString() != QStringLiteral("Iniciada");
    } catch (const std::exception&) {
    }
    // The rejection is shown at font size 25, the same size as the return-balance message.
    if (naoIniciada)
        Rejeitar(g, QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"), 25);
}

// For each production order of the table, sums the deboning weighings whose product type is a
// return type configured for this product under the company's parameters. It then subtracts the
// weight already returned for that order; the outer join keeps orders with no returns at their
// full entry weight. Example: 500 kg entered and 450 kg returned leave a balance of 50; returning
// 60 kg rejects and asks for at least 10 more kg.
void ValidarSaldoRetorno(TGeraEtiquetaTesteira& g) {
    const TEtiqueta& e = g.etiqueta;
    bool semSaldo = false;
    double saldo = 0;
    try {
        db::Query q(g.dataBaseNameThread);
        // Sorting by balance, largest first, makes the first row the order with the most room.
        // That row is the only one compared.
        q.setSql({
            QStringLiteral("SELECT Z.*"),
            QStringLiteral("  FROM (SELECT T.ID_ORDEM_PRODUCAO, T.PESO_ENTRADA,"),
            QStringLiteral("               T.PESO_ENTRADA - NVL(SUM(EDR.PESO_RETORNO),0) SALDO_RETORNO"),
            QStringLiteral("          FROM (SELECT OP.ID_ORDEM_PRODUCAO, SUM(PD.PESO) PESO_ENTRADA"),
            QStringLiteral("                  FROM ZEPRA_PEC.PESAGEM_DESOSSA PD, ZEPRA_PCP.ORDEM_PRODUCAO "
                           "OP, ZEPRA_VEN.PRODUTO P,"),
            QStringLiteral(
                "                       ZEPRA_PCP.PARAMETROS_PRODUTO_RETORNO PPR, ZEPRA_PCP.PARAMETROS PR, "
                "ZEPRA_PCP.TABELA_PCP T"),
            QStringLiteral("                 WHERE PD.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO"),
            QStringLiteral("                   AND PD.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO"),
            QStringLiteral("                   AND P.TIPO_PECA = PPR.TIPO_PECA_RETORNO"),
            QStringLiteral("                   AND OP.ID_TABELA_PCP = :ID_TABELA_PCP"),
            QStringLiteral("                   AND PR.ID_PARAMETROS = PPR.ID_PARAMETROS"),
            QStringLiteral("                   AND PR.CODIGO_EMPRESA = T.CODIGO_EMPRESA"),
            QStringLiteral("                   AND T.ID_TABELA_PCP = OP.ID_TABELA_PCP"),
            QStringLiteral("                   AND PPR.SEQUENCIAL_PRODUTO = :SEQUENCIAL_PRODUTO"),
            QStringLiteral("                 GROUP BY OP.ID_ORDEM_PRODUCAO) T,"),
            QStringLiteral("               ZEPRA_PEC.ENTRADA_DESOSSA_RETORNO EDR"),
            QStringLiteral("         WHERE EDR.ID_ORDEM_PRODUCAO (+) = T.ID_ORDEM_PRODUCAO"),
            QStringLiteral("         GROUP BY T.ID_ORDEM_PRODUCAO, T.PESO_ENTRADA) Z"),
            QStringLiteral(" ORDER BY SALDO_RETORNO DESC"),
        });
        // Both parameters are bound as floats: the table id from its Variant and the box's product
        // sequence.
        q.paramByName(QStringLiteral("id_tabela_pcp")).setAsFloat(e.idTabelaPcp.toDouble());
        q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(e.sequencialProduto);
        q.open();
        // With no qualifying deboning entry there is no row, semSaldo stays false and the box
        // passes. A database error has the same effect, through the empty catch.
        if (!q.isEmpty()) {
            saldo = q.fieldByName(QStringLiteral("SALDO_RETORNO")).asFloat();
            semSaldo = Excede(e.pesoRetornoMateriaPrima, saldo);
        }
    } catch (const std::exception&) {
    }
    // The message gives the shortfall, the returned weight minus the balance, formatted with three
    // decimals and thousands grouping.
    if (semSaldo)
        Rejeitar(
            g,
            QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é "
                           "necessário que exista ao menos ") +
                rtl::FormatFloat(QStringLiteral("#,##0.000"), e.pesoRetornoMateriaPrima - saldo) +
                QStringLiteral("Kg lançados na Entrada da Produção !"),
            25);
}

}  // namespace labels::validacao
