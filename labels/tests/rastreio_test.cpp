// The traceability checks of the validation on a real ZEPRA database: remaining pieces against the
// heads that entered the order (deboning and slaughter lines, worked out by hand below), the balance
// of a traced reception item, and the checks of a box that returns raw material to stock.

#include "labels/U_RastreioOrigem.h"
#include "labels/tests/validacao_support.h"
#include "platform/core/exceptions.h"

#include <functional>
#include <vector>

namespace labels::testing {
namespace {

// The remaining count is passed as text because the message prints it with a decimal comma, such
// as "7,33", an integer such as "3", or nothing when no item row is found.
QString mensagemPecas(int informada, const QString& restante) {
    return QStringLiteral("Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (") +
           QString::number(informada) + QStringLiteral(") ultrapassou a quantidade restante possível(") +
           restante + QStringLiteral(") em Relação a Matéria Prima que Entrou na Produção!");
}

// Message shown at font size 25 when a return box's order has no start record.
const QString kOrdemNaoIniciada = QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!");
// History row with 'I' for order 500; the fixtures that need a started order append it to their
// SQL.
const char* const kOrdemIniciada =
    "INSERT INTO ZEPRA_PCP.HISTORICO_HORAS_TABELA_PCP VALUES (1, 500, SYSDATE, 'I', 'X');";

// Order 500 (deboning line), item 600 of PRD10 (group 100, 2 pieces per head):
//   heads: 4 weighings of a raw material of group 100 (a) + 6 of another product (b) = 10 -> 20 pieces
//   (the weighing of order 501 does not count);
//   PRD10 boxes: 2 pieces;
//   other products of group 100: 4 pieces / 3 per head + 2 pieces (no factor: divided by 1)
//   = 3.3333 heads -> x 2 = 6.67 pieces;
//   composition: group 200 listed for PRD10, largest per product max(1 + 1, 3) = 3; product 14
//   listed under group 100: 1 -> 4 pieces;
//   remaining: 20 - (2 + 6.67 + 4) = 7.33.
const char* const kDesossa = R"(
INSERT INTO ZEPRA_PCP.GRUPO (ID_GRUPO, ID_FAMILIA, DESCRICAO) VALUES (200, 1, 'MIUDOS');
INSERT INTO ZEPRA_PCP.GRUPO (ID_GRUPO, ID_FAMILIA, DESCRICAO) VALUES (300, 1, 'OSSOS');
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, ID_GRUPO) VALUES (11, 'PRD11', 'PALETA', 100);
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, ID_GRUPO) VALUES (15, 'PRD15', 'PEITO', 100);
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, ID_GRUPO) VALUES (16, 'PRD16', 'MUSCULO', 100);
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, ID_GRUPO) VALUES (12, 'PRD12', 'FIGADO', 200);
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, ID_GRUPO) VALUES (13, 'PRD13', 'RIM', 200);
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, ID_GRUPO) VALUES (14, 'PRD14', 'OSSO', 300);
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) VALUES (30, 'MP30', 'QUARTO DIANTEIRO');
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) VALUES (31, 'MP31', 'PONTA DE AGULHA');
INSERT INTO ZEPRA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, FATOR_RASTREABILIDADE_DESOSSA) VALUES (601, 500, 11, 3);
INSERT INTO ZEPRA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO) VALUES (603, 500, 16);
INSERT INTO ZEPRA_PCP.GRUPO_MATERIA_PRIMA (ID_GRUPO, SEQUENCIAL_PRODUTO) VALUES (100, 30);
INSERT INTO ZEPRA_PCP.FAMILIA_COMPOSICAO_PRODUTO (SEQUENCIAL_PRODUTO, ID_GRUPO) VALUES (10, 200);
INSERT INTO ZEPRA_PCP.FAMILIA_COMPOSICAO_PRODUTO (SEQUENCIAL_PRODUTO, ID_GRUPO) VALUES (14, 100);
INSERT INTO ZEPRA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DATA_PROGRAMACAO) VALUES (501, 1, 1, SYSDATE);
INSERT INTO ZEPRA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP) VALUES (900, 500);
INSERT INTO ZEPRA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP) VALUES (901, 501);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (1, 900, 30, 90);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (2, 900, 30, 91);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (3, 900, 30, 92);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (4, 900, 30, 93);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (5, 900, 31, 10);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (6, 900, 31, 11);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (7, 900, 31, 12);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (8, 900, 31, 13);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (9, 900, 31, 14);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (10, 900, 31, 15);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (11, 901, 30, 94);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, QUANTIDADE, ID_TABELA_PCP, ID_ITEM_TABELA_PCP) VALUES (1, 10, 2, 500, 600);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, QUANTIDADE, ID_TABELA_PCP, ID_ITEM_TABELA_PCP) VALUES (2, 11, 4, 500, 601);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, QUANTIDADE, ID_TABELA_PCP, ID_ITEM_TABELA_PCP) VALUES (4, 16, 2, 500, 603);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, QUANTIDADE, ID_TABELA_PCP) VALUES (5, 12, 1, 500);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, QUANTIDADE, ID_TABELA_PCP) VALUES (6, 12, 1, 500);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, QUANTIDADE, ID_TABELA_PCP) VALUES (7, 13, 3, 500);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, QUANTIDADE, ID_TABELA_PCP) VALUES (8, 14, 1, 500);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, QUANTIDADE, ID_TABELA_PCP, ID_ITEM_TABELA_PCP) VALUES (9, 10, 9, 501, 600);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, QUANTIDADE, ID_TABELA_PCP, ID_ITEM_TABELA_PCP) VALUES (10, 11, 9, 501, 601);
)";

// Order 510 on a slaughter line, programmed for 10/12/2026: four carcasses of that day's purchase
// classified EX, NR, XX, EX, and one of the next day's purchase (not counted). Item 610 (1 piece
// per head) has sales order 800; item 611 has none. Destinations: 1 N/internal/deboning,
// 2 S/internal/deboning, 3 B/export/deboning, 4 N/internal/other.
const char* const kAbate = R"(
INSERT INTO ZEPRA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, TIPO_PROCESSO) VALUES (2, 1, 'ABATE', 'M');
INSERT INTO ZEPRA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DATA_PROGRAMACAO)
  VALUES (510, 1, 2, TO_DATE('10/12/2026', 'DD/MM/YYYY'));
INSERT INTO ZEPRA_PEC.DESTINO_ABATE VALUES (1, 'MI DESOSSA', 'N', 1, 'D');
INSERT INTO ZEPRA_PEC.DESTINO_ABATE VALUES (2, 'MI SISBOV', 'S', 1, 'D');
INSERT INTO ZEPRA_PEC.DESTINO_ABATE VALUES (3, 'EXPORTACAO', 'B', 0, 'D');
INSERT INTO ZEPRA_PEC.DESTINO_ABATE VALUES (4, 'MI CARCACA', 'N', 1, 'C');
INSERT INTO ZEPRA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, ID_DESTINO_ABATE) VALUES (800, 1, 1);
INSERT INTO ZEPRA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, FATOR_RASTREABILIDADE_DESOSSA, ID_ORDEM_VENDA)
  VALUES (610, 510, 10, 1, 800);
INSERT INTO ZEPRA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, FATOR_RASTREABILIDADE_DESOSSA)
  VALUES (611, 510, 10, 1);
INSERT INTO ZEPRA_PEC.ORDEM_COMPRA_GADO VALUES (1, 1, TO_DATE('10/12/2026', 'DD/MM/YYYY'));
INSERT INTO ZEPRA_PEC.ORDEM_COMPRA_GADO VALUES (2, 1, TO_DATE('11/12/2026', 'DD/MM/YYYY'));
INSERT INTO ZEPRA_PEC.LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO) VALUES (1, 1);
INSERT INTO ZEPRA_PEC.LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO) VALUES (2, 2);
INSERT INTO ZEPRA_PEC.CARCACA_PESAGEM (ID_CARCACA_PESAGEM, ID_LOTE_ABATE) VALUES (1, 1);
INSERT INTO ZEPRA_PEC.CARCACA_PESAGEM (ID_CARCACA_PESAGEM, ID_LOTE_ABATE) VALUES (2, 1);
INSERT INTO ZEPRA_PEC.CARCACA_PESAGEM (ID_CARCACA_PESAGEM, ID_LOTE_ABATE) VALUES (3, 1);
INSERT INTO ZEPRA_PEC.CARCACA_PESAGEM (ID_CARCACA_PESAGEM, ID_LOTE_ABATE) VALUES (4, 1);
INSERT INTO ZEPRA_PEC.CARCACA_PESAGEM (ID_CARCACA_PESAGEM, ID_LOTE_ABATE) VALUES (5, 2);
INSERT INTO ZEPRA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CODIGO_EMPRESA, DATA_ABATE, ID_LOTE_ABATE, ID_CARCACA_PESAGEM, RESULTADO_CLASSIFICACAO)
  VALUES (1, 1, SYSDATE, 1, 1, 'EX');
INSERT INTO ZEPRA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CODIGO_EMPRESA, DATA_ABATE, ID_LOTE_ABATE, ID_CARCACA_PESAGEM, RESULTADO_CLASSIFICACAO)
  VALUES (2, 1, SYSDATE, 1, 2, 'NR');
INSERT INTO ZEPRA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CODIGO_EMPRESA, DATA_ABATE, ID_LOTE_ABATE, ID_CARCACA_PESAGEM, RESULTADO_CLASSIFICACAO)
  VALUES (3, 1, SYSDATE, 1, 3, 'XX');
INSERT INTO ZEPRA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CODIGO_EMPRESA, DATA_ABATE, ID_LOTE_ABATE, ID_CARCACA_PESAGEM, RESULTADO_CLASSIFICACAO)
  VALUES (4, 1, SYSDATE, 1, 4, 'EX');
INSERT INTO ZEPRA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CODIGO_EMPRESA, DATA_ABATE, ID_LOTE_ABATE, ID_CARCACA_PESAGEM, RESULTADO_CLASSIFICACAO)
  VALUES (5, 1, SYSDATE, 2, 5, 'EX');
)";

// Returnable raw material of PRD10 (piece type RET) weighed into production orders 900 and 901 of
// order 500, less what was returned: 900 has 10 + 5 in, 3 back (12); 901 has 12 in, 4 back (8).
const char* const kRetorno = R"(
INSERT INTO ZEPRA_PCP.PARAMETROS (ID_PARAMETROS, CODIGO_EMPRESA) VALUES (1, 1);
INSERT INTO ZEPRA_PCP.PARAMETROS_PRODUTO_RETORNO VALUES (1, 10, 'RET');
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, TIPO_PECA) VALUES (40, 'RET40', 'RETALHO', 'RET');
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, TIPO_PECA) VALUES (41, 'OSS41', 'OSSO', 'OSS');
INSERT INTO ZEPRA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP) VALUES (900, 500);
INSERT INTO ZEPRA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP) VALUES (901, 500);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (1, 900, 40, 10);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (2, 900, 40, 5);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (3, 900, 41, 20);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (4, 901, 40, 12);
INSERT INTO ZEPRA_PEC.ENTRADA_DESOSSA_RETORNO (ID_ENTRADA_DESOSSA_RETORNO, ID_ORDEM_PRODUCAO, PESO_RETORNO) VALUES (1, 900, 1);
INSERT INTO ZEPRA_PEC.ENTRADA_DESOSSA_RETORNO (ID_ENTRADA_DESOSSA_RETORNO, ID_ORDEM_PRODUCAO, PESO_RETORNO) VALUES (2, 900, 2);
INSERT INTO ZEPRA_PEC.ENTRADA_DESOSSA_RETORNO (ID_ENTRADA_DESOSSA_RETORNO, ID_ORDEM_PRODUCAO, PESO_RETORNO) VALUES (3, 901, 4);
)";

// Reception 3 of 10/03/2026. Item 70 (KG product written "Kg"): received 100 + 20.5, produced 30
// (a return box and an entry of no order do not count): balance 90.5. Item 71: a product in units.
// Item 72: marked to be ignored. Item 73: received 0.6, produced 0.4.
const char* const kRecepcao = R"(
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_UNIDADE_MEDIDA) VALUES (20, 'MP20', 'DIANTEIRO', 'Kg');
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_UNIDADE_MEDIDA) VALUES (21, 'MP21', 'CAIXA', 'UN');
INSERT INTO ZEPRA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, CODIGO_EMPRESA, DATA_RECEPCAO) VALUES (3, 1, TO_DATE('10/03/2026 14:30', 'DD/MM/YYYY HH24:MI'));
INSERT INTO ZEPRA_PCP.RECEPCAO_ITEM_RASTREADO (ID_RECEPCAO_ITEM_RASTREADO, ID_RECEPCAO_PRODUTO, SEQUENCIAL_PRODUTO) VALUES (70, 3, 20);
INSERT INTO ZEPRA_PCP.RECEPCAO_ITEM_RASTREADO (ID_RECEPCAO_ITEM_RASTREADO, ID_RECEPCAO_PRODUTO, SEQUENCIAL_PRODUTO) VALUES (71, 3, 21);
INSERT INTO ZEPRA_PCP.RECEPCAO_ITEM_RASTREADO (ID_RECEPCAO_ITEM_RASTREADO, ID_RECEPCAO_PRODUTO, SEQUENCIAL_PRODUTO, IGNORAR_RECEPCAO) VALUES (72, 3, 20, 1);
INSERT INTO ZEPRA_PCP.RECEPCAO_ITEM_RASTREADO (ID_RECEPCAO_ITEM_RASTREADO, ID_RECEPCAO_PRODUTO, SEQUENCIAL_PRODUTO) VALUES (73, 3, 20);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, PESO, ID_RASTREIO_ORIGEM, ID_ITEM_RECEPCAO_PRODUTO) VALUES (11, 100, 70, 1);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, PESO, ID_RASTREIO_ORIGEM, ID_ITEM_RECEPCAO_PRODUTO) VALUES (12, 20.5, 70, 2);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, PESO, ID_RASTREIO_ORIGEM, ID_TABELA_PCP) VALUES (13, 30, 70, 500);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, PESO, ID_RASTREIO_ORIGEM, ID_TABELA_PCP, ID_ITEM_LOTE_DEVOLUCAO) VALUES (14, 10, 70, 500, 5);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, PESO, ID_RASTREIO_ORIGEM) VALUES (15, 7, 70);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, PESO, ID_RASTREIO_ORIGEM, ID_ITEM_RECEPCAO_PRODUTO) VALUES (16, 10, 71, 3);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, PESO, ID_RASTREIO_ORIGEM, ID_ITEM_RECEPCAO_PRODUTO) VALUES (17, 10, 72, 4);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, PESO, ID_RASTREIO_ORIGEM, ID_ITEM_RECEPCAO_PRODUTO) VALUES (18, 0.6, 73, 5);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, PESO, ID_RASTREIO_ORIGEM, ID_TABELA_PCP) VALUES (19, 0.4, 73, 500);
)";

// One validation case: a name for SCOPED_TRACE, an adjustment applied to the default traced box,
// and the messages expected (empty means the box must pass).
struct Caso {
    const char* nome;
    std::function<void(TEtiqueta&)> ajuste;
    QList<MensagemVista> mensagens;  // empty: the box passes
};

class Rastreio : public ValidacaoTest {
protected:
    // A box whose order checks are skipped (operation "RE"), so that only the traceability checks speak.
    static TEtiqueta caixaRastreada() {
        // caixa() supplies the default box; only the operation is changed, so the order checks
        // stay out of the way.
        TEtiqueta e = caixa();
        e.operacaoProcessoTela = QStringLiteral("RE");
        return e;
    }
    // For each case, rodar reruns SetUp, loads the fixture SQL, adjusts a fresh box, and validates
    // it. validouEtq must be true exactly when no message is expected, so a silent refusal also
    // fails the case.
    void rodar(const std::vector<Caso>& casos, const QString& fixture) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.nome);
            SetUp();
            sql(fixture);
            TEtiqueta e = caixaRastreada();
            c.ajuste(e);
            GeradorTeste g(e);
            g.validar();
            EXPECT_EQ(g.validouEtq, c.mensagens.isEmpty());
            EXPECT_EQ(g.mensagens, c.mensagens)
                << (g.mensagens.isEmpty() ? std::string("none") : g.mensagens[0].texto.toStdString());
        }
    }
};

// With kDesossa the remaining count is 7.33, so 7 pieces pass and 8 are refused with "7,33".
// Without validaPcPrdRastreabilidade the same 8 pieces pass.
TEST_F(Rastreio, RemainingPiecesOnADeboningOrder) {
    const QList<MensagemVista> passa;
    rodar(
        {
            {"pecas abaixo do restante",
             [](TEtiqueta& e) {
                 e.validaPcPrdRastreabilidade = true;
                 e.qtdPC = 7;
             },
             passa},
            {"pecas acima do restante",
             [](TEtiqueta& e) {
                 e.validaPcPrdRastreabilidade = true;
                 e.qtdPC = 8;
             },
             {{mensagemPecas(8, QStringLiteral("7,33")), 18, true}}},
            {"sem validar rastreabilidade", [](TEtiqueta& e) { e.qtdPC = 8; }, passa},
            {"item e produto que nao combinam",
             [](TEtiqueta& e) {
                 e.validaPcPrdRastreabilidade = true;
                 // Item 600 belongs to PRD10, so pairing it with PRD11 finds no remaining count;
                 // even 1 piece is refused, with an empty value in the message.
                 e.codigoProduto = QStringLiteral("PRD11");
                 e.qtdPC = 1;
             },
             {{mensagemPecas(1, QString()), 18, true}}},
            {"retorno: etiquetas acima do restante, pecas nao comparadas",
             [](TEtiqueta& e) {
                 // A return box compares its label count first: 8 labels exceed 7.33, and the
                 // message reports 8, not the 9 pieces.
                 e.validaPcPrdRastreabilidade = e.etiquetaRetornoMateriaPrima = true;
                 e.qtdEtiquetas = 8;
                 e.qtdPC = 9;
             },
             {{mensagemPecas(8, QStringLiteral("7,33")), 18, true}}},
            {"retorno: etiquetas dentro do restante, pecas acima",
             [](TEtiqueta& e) {
                 e.validaPcPrdRastreabilidade = e.etiquetaRetornoMateriaPrima = true;
                 // When 7 labels fit, the pieces are compared next; 8 exceed 7.33 and are
                 // reported.
                 e.qtdEtiquetas = 7;
                 e.qtdPC = 8;
             },
             {{mensagemPecas(8, QStringLiteral("7,33")), 18, true}}},
            {"retorno: etiquetas e pecas dentro do restante",
             [](TEtiqueta& e) {
                 e.validaPcPrdRastreabilidade = e.etiquetaRetornoMateriaPrima = true;
                 e.qtdEtiquetas = 7;
                 e.qtdPC = 7;
             },
             passa},
        },
        QString::fromUtf8(kDesossa) + QString::fromUtf8(kOrdemIniciada));
}

// Deboning weighings count as heads only for an order made on a deboning line: with the order's line
// of another kind (another line being a deboning one) no head entered, 0 - (2 + 6.67 + 4).
TEST_F(Rastreio, WeighingsCountOnlyOnTheOrdersDeboningLine) {
    rodar({{"linha da ordem sem desossa",
            [](TEtiqueta& e) {
                e.validaPcPrdRastreabilidade = true;
                e.qtdPC = 1;
            },
            {{mensagemPecas(1, QStringLiteral("-12,67")), 18, true}}}},
          QString::fromUtf8(kDesossa) + QString::fromUtf8(kOrdemIniciada) +
              QStringLiteral("UPDATE ZEPRA_PCP.LINHA_PRODUCAO SET TIPO_PROCESSO = 'X';"
                             "INSERT INTO ZEPRA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, "
                             "DESCRICAO, TIPO_PROCESSO) VALUES (3, 1, 'DESOSSA 2', 'D');"));
}

// A box of an item whose factor is 0 counts its pieces undivided: 20 - (2 + 8.67 + 4) = 5.33 (the
// division by the zero factor sits in the DECODE branch not taken).
TEST_F(Rastreio, ItemWithFactorZeroCountsPiecesUndivided) {
    // Item 602 (PRD15) has factor 0, and its 1-piece box adds 1 undivided head to 4/3 + 2. That
    // gives 4.33 heads, times 2 = 8.67 pieces, so the remaining count is 20 - (2 + 8.67 + 4) =
    // 5.33, and 6 pieces are refused.
    sql(QString::fromUtf8(kDesossa) +
        QStringLiteral(
            "INSERT INTO ZEPRA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
            "FATOR_RASTREABILIDADE_DESOSSA) VALUES (602, 500, 15, 0);"
            "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, QUANTIDADE, "
            "ID_TABELA_PCP, ID_ITEM_TABELA_PCP) VALUES (3, 15, 1, 500, 602);"));
    TEtiqueta e = caixaRastreada();
    e.validaPcPrdRastreabilidade = true;
    e.qtdPC = 6;
    GeradorTeste g(e);
    g.validar();
    EXPECT_EQ(g.mensagens, (QList<MensagemVista>{{mensagemPecas(6, QStringLiteral("5,33")), 18, true}}));
}

// A null item makes the traceability query fail; the error is swallowed, and the box is refused
// without any message.
TEST_F(Rastreio, QueryErrorFailsTheBoxSilently) {
    sql(QString::fromUtf8(kDesossa));
    TEtiqueta e = caixaRastreada();
    e.validaPcPrdRastreabilidade = true;
    e.idItemTabelaPcp = rtl::Variant::null();
    GeradorTeste g(e);
    g.validar();
    EXPECT_FALSE(g.validouEtq);
    EXPECT_TRUE(g.mensagens.isEmpty());
}

// Heads of a slaughter-line order: through the item's sales order, by the destination's traceability
// model (N: EX and NR carcasses; S and B: EX only); without a sales order, every carcass of the day
// once per internal-market deboning destination.
TEST_F(Rastreio, RemainingPiecesOnASlaughterOrder) {
    // Each row gives the item, the destination set on sales order 800, and the pieces expected to
    // remain (1 piece per head, with no boxes yet in kAbate).
    struct Linha {
        const char* nome;
        double item;
        int destino;
        int restante;
    };
    // The day's carcasses are EX, NR, XX and EX. Model N counts EX and NR, giving 3; S and B count
    // EX only, giving 2. Item 611 has no sales order, so the 4 carcasses count once for each
    // internal-market deboning destination (1 and 2), giving 8.
    for (const Linha& l : {Linha{"modelo N", 610, 1, 3}, Linha{"modelo S", 610, 2, 2},
                           Linha{"modelo B", 610, 3, 2}, Linha{"sem ordem de venda", 611, 1, 8}}) {
        SCOPED_TRACE(l.nome);
        // Each model is tried at exactly the remaining count, which passes, and at one above,
        // which is refused. The count is printed as a plain integer.
        for (int pecas : {l.restante, l.restante + 1}) {
            SetUp();
            // Only sales order 800 exists, so this UPDATE sets the destination for item 610; item
            // 611 ignores it.
            sql(QString::fromUtf8(kAbate) +
                QStringLiteral("UPDATE ZEPRA_VEN.ORDEM_VENDA SET ID_DESTINO_ABATE = %1;").arg(l.destino));
            TEtiqueta e = caixaRastreada();
            e.validaPcPrdRastreabilidade = true;
            e.idTabelaPcp = 510.0;
            e.idItemTabelaPcp = l.item;
            e.qtdPC = pecas;
            GeradorTeste g(e);
            g.validar();
            if (pecas == l.restante) {
                EXPECT_TRUE(g.validouEtq);
                EXPECT_TRUE(g.mensagens.isEmpty());
            } else {
                EXPECT_EQ(
                    g.mensagens,
                    (QList<MensagemVista>{{mensagemPecas(pecas, QString::number(l.restante)), 18, true}}));
            }
        }
    }
}

// A return box compares its labels first: as many labels as pieces remain (3, model N) pass.
TEST_F(Rastreio, ReturnBoxWithAsManyLabelsAsRemainingPiecesPasses) {
    // The pieces stay at 3 in both cases, so only the label count decides the outcome.
    const auto retorno = [](int etiquetas) {
        return [etiquetas](TEtiqueta& e) {
            e.validaPcPrdRastreabilidade = e.etiquetaRetornoMateriaPrima = true;
            e.idTabelaPcp = 510.0;
            e.idItemTabelaPcp = 610.0;
            e.qtdEtiquetas = etiquetas;
            e.qtdPC = 3;
        };
    };
    // The start record for order 510 is added because a return box also needs its order started.
    rodar({{"etiquetas iguais ao restante", retorno(3), {}},
           {"uma etiqueta alem", retorno(4), {{mensagemPecas(4, QStringLiteral("3")), 18, true}}}},
          QString::fromUtf8(kAbate) +
              QStringLiteral(
                  "INSERT INTO ZEPRA_PCP.HISTORICO_HORAS_TABELA_PCP VALUES (1, 510, SYSDATE, 'I', 'X');"));
}

// In kRetorno, order 900 holds 10 + 5 - 3 = 12 and order 901 holds 12 - 4 = 8. The larger balance,
// 12, decides, so 12 and 10 pass. A weight of 12.5 is short by "0,500"; 1246.5 is short by 1234.5,
// printed "1.234,500" with three decimals and grouped thousands.
TEST_F(Rastreio, ReturnBoxNeedsAStartedOrderAndReturnableBalance) {
    const QString semSaldo = QStringLiteral(
        "Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é necessário que "
        "exista ao menos ");
    rodar(
        {
            {"ordem nao iniciada",
             [](TEtiqueta& e) {
                 // Order 501 gets a TABELA_PCP row but no start record, so the start check refuses
                 // it before any balance is compared.
                 e.etiquetaRetornoMateriaPrima = true;
                 e.idTabelaPcp = 501.0;
                 e.pesoRetornoMateriaPrima = 1;
             },
             {{kOrdemNaoIniciada, 25, true}}},
            {"saldo exato da maior ordem",
             [](TEtiqueta& e) {
                 e.etiquetaRetornoMateriaPrima = true;
                 e.pesoRetornoMateriaPrima = 12;
             },
             {}},
            {"a maior ordem decide",
             [](TEtiqueta& e) {
                 e.etiquetaRetornoMateriaPrima = true;
                 e.pesoRetornoMateriaPrima = 10;
             },
             {}},
            {"meio quilo alem do saldo",
             [](TEtiqueta& e) {
                 e.etiquetaRetornoMateriaPrima = true;
                 e.pesoRetornoMateriaPrima = 12.5;
             },
             {{semSaldo + QStringLiteral("0,500Kg lançados na Entrada da Produção !"), 25, true}}},
            {"milhar agrupado",
             [](TEtiqueta& e) {
                 e.etiquetaRetornoMateriaPrima = true;
                 e.pesoRetornoMateriaPrima = 1246.5;
             },
             {{semSaldo + QStringLiteral("1.234,500Kg lançados na Entrada da Produção !"), 25, true}}},
            {"produto sem materia-prima retornavel",
             [](TEtiqueta& e) {
                 e.etiquetaRetornoMateriaPrima = true;
                 // Product 11 has no returnable raw-material parameter, so 500 kg is not compared.
                 e.sequencialProduto = 11;
                 e.pesoRetornoMateriaPrima = 500;
             },
             {}},
            {"caixa comum nao e comparada", [](TEtiqueta& e) { e.pesoRetornoMateriaPrima = 500; }, {}},
            {"erros das duas verificacoes sao ignorados",
             [](TEtiqueta& e) {
                 e.etiquetaRetornoMateriaPrima = true;
                 // A non-numeric order makes both checks fail inside; their errors are ignored,
                 // and the box passes.
                 e.idTabelaPcp = QStringLiteral("abc");
                 e.pesoRetornoMateriaPrima = 500;
             },
             {}},
        },
        QString::fromUtf8(kRetorno) + QString::fromUtf8(kOrdemIniciada) +
            QStringLiteral(
                "INSERT INTO ZEPRA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, DATA_PROGRAMACAO) "
                "VALUES (501, 1, SYSDATE);"));
}

// Production order 902 of order 500 takes 20 kg in and has returned nothing yet: its whole input is
// its balance, and as the largest balance it decides although it comes last.
TEST_F(Rastreio, ReturnBalanceOfAProductionOrderWithNothingReturnedYet) {
    // Order 902 takes 20 kg in and has nothing returned, so its balance is 20, larger than 12 and
    // 8. 20 passes and 20.5 is short by "0,500".
    rodar(
        {
            {"saldo exato",
             [](TEtiqueta& e) {
                 e.etiquetaRetornoMateriaPrima = true;
                 e.pesoRetornoMateriaPrima = 20;
             },
             {}},
            {"meio quilo alem",
             [](TEtiqueta& e) {
                 e.etiquetaRetornoMateriaPrima = true;
                 e.pesoRetornoMateriaPrima = 20.5;
             },
             {{QStringLiteral(
                   "Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é "
                   "necessário que exista ao menos 0,500Kg lançados na Entrada da Produção !"),
               25, true}}},
        },
        QString::fromUtf8(kRetorno) + QString::fromUtf8(kOrdemIniciada) +
            QStringLiteral(
                "INSERT INTO ZEPRA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP) VALUES (902, 500);"
                "INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, "
                "SEQUENCIAL_PRODUTO, PESO) VALUES (5, 902, 40, 20);"));
}

// This box uses caixa() and has no start record, so the order checks run. Zero pieces give the
// size-35 message, and the balance check still adds its own: 13 - 12 = "1,000".
TEST_F(Rastreio, ReturnBalanceSpeaksEvenAfterAnEarlierFailure) {
    sql(QString::fromUtf8(kRetorno));  // order 500 not started either
    TEtiqueta e = caixa();
    e.etiquetaRetornoMateriaPrima = true;
    e.qtdPC = 0;
    e.pesoRetornoMateriaPrima = 13;
    GeradorTeste g(e);
    g.validar();
    EXPECT_FALSE(g.validouEtq);
    EXPECT_EQ(
        g.mensagens,
        (QList<MensagemVista>{
            {QStringLiteral("Informe a Quantidade de Peças!"), 35, true},
            {QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é "
                            "necessário que exista ao menos 1,000Kg lançados na Entrada da Produção !"),
             25, true}}));
}

// For item 70, received weight is 100 + 20.5 from the reception entries. Produced weight is 30:
// entry 14 (a return) and entry 15 (no order) are left out. That leaves a balance of 90.5. The
// date carries the reception's time, and the unit keeps its stored case.
TEST_F(Rastreio, OriginBalanceLoadsReceivedProducedAndRemainingWeight) {
    sql(QString::fromUtf8(kRecepcao));
    const TRastreioOrigem r = BuscarRastreioOrigem(70);
    EXPECT_EQ(r.idOrdemRecebimento, 3);
    EXPECT_EQ(r.dataRecebimento, rtl::EncodeDate(2026, 3, 10) + rtl::EncodeTime(14, 30, 0));
    EXPECT_EQ(r.idRastreioOrigem, 70);
    EXPECT_DOUBLE_EQ(r.pesoRecepcionado, 120.5);
    EXPECT_DOUBLE_EQ(r.pesoProduzido, 30);
    EXPECT_DOUBLE_EQ(r.saldoProduzir, 90.5);
    EXPECT_EQ(r.unidadeMedida, QStringLiteral("Kg"));

    // An ignored item, an unknown id and a zero id all return a record whose fields are zero or
    // empty.
    for (double id : {72.0, 99.0, 0.0}) {  // ignored, unknown, no id
        const TRastreioOrigem vazio = BuscarRastreioOrigem(id);
        EXPECT_EQ(vazio.idOrdemRecebimento, 0) << id;
        EXPECT_EQ(vazio.dataRecebimento, 0) << id;
        EXPECT_EQ(vazio.idRastreioOrigem, 0) << id;
        EXPECT_EQ(vazio.pesoRecepcionado, 0) << id;
        EXPECT_EQ(vazio.pesoProduzido, 0) << id;
        EXPECT_EQ(vazio.saldoProduzir, 0) << id;
        EXPECT_TRUE(vazio.unidadeMedida.isEmpty()) << id;
    }
}

// The refusal prints the weights with two decimals, the reception id, its date as dd/mm/yyyy, and
// the traceability id. 90.5 passes and 90.51 is refused.
TEST_F(Rastreio, BoxMayNotExceedTheOriginBalance) {
    const QList<MensagemVista> insuficiente = {
        {QStringLiteral(
             "Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: 120,50 Kg, Quantidade "
             "Produzida 30,00 Kg. Ordem de Recebimento 3 de 10/03/2026 ID. Rastreio: 70"),
         18, true}};
    rodar(
        {
            {"peso igual ao saldo",
             [](TEtiqueta& e) {
                 e.idRastreioOrigem = 70;
                 e.pesoLiquido = 90.5L;
             },
             {}},
            {"um centesimo alem",
             [](TEtiqueta& e) {
                 e.idRastreioOrigem = 70.0;
                 e.pesoLiquido = 90.51L;
             },
             insuficiente},
            {"produto em unidades",
             [](TEtiqueta& e) {
                 // Item 71 is measured in units, so no weight is compared.
                 e.idRastreioOrigem = 71;
                 e.pesoLiquido = 500;
             },
             {}},
            {"recepcao ignorada",
             [](TEtiqueta& e) {
                 e.idRastreioOrigem = 72;
                 e.pesoLiquido = 500;
             },
             {}},
            {"sem rastreio (vazio)",
             [](TEtiqueta& e) {
                 e.idRastreioOrigem = rtl::Variant();
                 e.pesoLiquido = 500;
             },
             {}},
            {"retorno compara o peso a retornar",
             [](TEtiqueta& e) {
                 // A return box compares pesoRetornoMateriaPrima (91, over 90.5) instead of the
                 // 500 of pesoLiquido.
                 e.idRastreioOrigem = 70;
                 e.etiquetaRetornoMateriaPrima = true;
                 e.pesoLiquido = 500;
                 e.pesoRetornoMateriaPrima = 91;
             },
             insuficiente},
            {"retorno dentro do saldo",
             [](TEtiqueta& e) {
                 e.idRastreioOrigem = 70;
                 e.etiquetaRetornoMateriaPrima = true;
                 e.pesoLiquido = 500;
                 e.pesoRetornoMateriaPrima = 90.5;
             },
             {}},
            // 0.6 - 0.4 in binary floating point is a hair below 0.2; the balance is still met exactly.
            {"saldo decimal exato",
             [](TEtiqueta& e) {
                 // Item 73 leaves 0.6 - 0.4, and a box of exactly 0.2 must still pass.
                 e.idRastreioOrigem = 73;
                 e.pesoLiquido = 0.2L;
             },
             {}},
        },
        QString::fromUtf8(kRecepcao) + QString::fromUtf8(kOrdemIniciada));
}

// A non-numeric traceability id raises EConvertError out of validar; unlike the query errors
// above, it is not caught.
TEST_F(Rastreio, OriginBalanceErrorsAreNotCaught) {
    sql(QString::fromUtf8(kRecepcao));
    TEtiqueta e = caixaRastreada();
    e.idRastreioOrigem = QStringLiteral("abc");
    GeradorTeste g(e);
    EXPECT_THROW(g.validar(), rtl::EConvertError);
}

}  // namespace
}  // namespace labels::testing
