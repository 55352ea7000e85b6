#pragma once
// Support of the validation tests: a generator whose messages are recorded, the base fixture of a
// production order (company, product, order and item, lot, language) and a box that passes it.

#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/tests/labels_test_support.h"
#include "platform/core/sysutils.h"

#include <gtest/gtest.h>
#include <QDate>
#include <cmath>

namespace labels::testing {

inline void PrintTo(const MensagemVista& m, std::ostream* os) {
    *os << '"' << m.texto.toStdString() << "\" (" << m.tamanho << (m.som ? ", som)" : ")");
}

struct GeradorTeste : TGeraEtiquetaTesteira {
    explicit GeradorTeste(const TEtiqueta& e, bool interna = false)
        : TGeraEtiquetaTesteira(e, interna, [this](const std::function<void()>&) {
              mensagens.append({mensagemSincronizada, tamanhoFonteMsg, disparaSomErro});
          }) {}
    // Runs the step as the label loop does: validouEtq set just before.
    void validar() {
        validouEtq = true;
        ValidarTesteira();
    }
    QList<MensagemVista> mensagens;
};

// Tables the validation reads, emptied before each test (children first).
inline const char* const kLimpar = R"(
DELETE FROM ZEPRA_PCP.LOTE_ENTRADA;
DELETE FROM ZEPRA_PEC.ENTRADA_DESOSSA_RETORNO;
DELETE FROM ZEPRA_PEC.PESAGEM_DESOSSA;
DELETE FROM ZEPRA_PCP.ORDEM_PRODUCAO;
DELETE FROM ZEPRA_PCP.HISTORICO_HORAS_TABELA_PCP;
DELETE FROM ZEPRA_PCP.ITEM_TABELA_PCP;
DELETE FROM ZEPRA_PCP.TABELA_PCP;
DELETE FROM ZEPRA_PCP.LINHA_PRODUCAO;
DELETE FROM ZEPRA_PEC.REGISTRO_ABATE;
DELETE FROM ZEPRA_PEC.CARCACA_PESAGEM;
DELETE FROM ZEPRA_PEC.LOTE_ABATE;
DELETE FROM ZEPRA_PEC.ORDEM_COMPRA_GADO;
DELETE FROM ZEPRA_VEN.ORDEM_VENDA;
DELETE FROM ZEPRA_PEC.DESTINO_ABATE;
DELETE FROM ZEPRA_PCP.RECEPCAO_ITEM_RASTREADO;
DELETE FROM ZEPRA_VEN.RECEPCAO_PRODUTO;
DELETE FROM ZEPRA_PCP.PARAMETROS_PRODUTO_RETORNO;
DELETE FROM ZEPRA_PCP.PARAMETROS;
DELETE FROM ZEPRA_PCP.FAMILIA_COMPOSICAO_PRODUTO;
DELETE FROM ZEPRA_PCP.GRUPO_MATERIA_PRIMA;
DELETE FROM ZEPRA_PCP.FAMILIA_MATERIA_PRIMA;
DELETE FROM ZEPRA_VEN.PRODUTO_PCP;
DELETE FROM ZEPRA_VEN.PRODUTO;
DELETE FROM ZEPRA_MAT.MATERIAL;
DELETE FROM ZEPRA_PCP.GRUPO;
DELETE FROM ZEPRA_PCP.FAMILIA;
DELETE FROM ZEPRA_PCP.PARAMETRO_LOTE;
DELETE FROM ZEPRA_MAT.PARAMETRO_MATERIAIS;
DELETE FROM ZEPRA_MAT.ALMOXARIFADO;
)";

// Company 1, product PRD10 (key 10, KG, group 100), deboning line 1, order 500 with item 600 (open,
// 100 to produce, 10 % tolerance, 2 pieces per head), lot 77, the product's description in language 1.
inline const char* const kBase = R"(
INSERT INTO ZEPRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL)
  SELECT 1, 'FRIGORIFICO' FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM ZEPRA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1);
INSERT INTO ZEPRA_MAT.ALMOXARIFADO (CODIGO_ALMOXARIFADO, CODIGO_EMPRESA, DESCRICAO) VALUES (1, 1, 'CAMARA');
INSERT INTO ZEPRA_PCP.FAMILIA (ID_FAMILIA, DESCRICAO) VALUES (1, 'BOVINOS');
INSERT INTO ZEPRA_PCP.GRUPO (ID_GRUPO, ID_FAMILIA, DESCRICAO) VALUES (100, 1, 'DIANTEIRO');
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_UNIDADE_MEDIDA,
  CODIGO_ALMOXARIFADO, ID_GRUPO) VALUES (10, 'PRD10', 'ACEM', 'KG', 1, 100);
INSERT INTO ZEPRA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, TIPO_PROCESSO)
  VALUES (1, 1, 'DESOSSA', 'D');
INSERT INTO ZEPRA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DATA_PROGRAMACAO)
  VALUES (500, 1, 1, TO_DATE('10/12/2026', 'DD/MM/YYYY'));
INSERT INTO ZEPRA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, SITUACAO,
  QUANTIDADE_PRODUZIR, QUANTIDADE_PRODUZIDA, TOLERANCIA, FATOR_RASTREABILIDADE_DESOSSA)
  VALUES (600, 500, 10, 'A', 100, 0, 10, 2);
INSERT INTO ZEPRA_PCP.PARAMETRO_LOTE (ID_PARAMETRO_LOTE, CODIGO_EMPRESA, NUMERO_LOTE) VALUES (1, 1, 77);
INSERT INTO ZEPRA_VEN.PRODUTO_PCP (SEQUENCIAL_PRODUTO, ID_IDIOMA, DESCRICAO) VALUES (10, 1, 'ACEM');
)";

class ValidacaoTest : public ::testing::Test {
public:
    static double hoje() { return std::trunc(rtl::Now()); }
    // A day from today as the messages write it.
    static QString dia(int deslocamento) {
        return QDate::currentDate().addDays(deslocamento).toString(QStringLiteral("dd/MM/yyyy"));
    }

protected:
    void SetUp() override {
        ASSERT_TRUE(BancoZepra::instance().ok()) << BancoZepra::instance().erro().toStdString();
        sql(kLimpar);
        sql(kBase);
    }
    static void sql(const QString& texto) { BancoZepra::instance().script(texto); }

    // A box of order 500, item 600, lot 77 that passes every check the job switches on.
    static TEtiqueta caixa() {
        TEtiqueta e;
        e.validaTesteira = true;
        e.idTabelaPcp = 500.0;
        e.idItemTabelaPcp = 600.0;
        e.numeroLote = 77;
        e.codigoProduto = QStringLiteral("PRD10");
        e.sequencialProduto = 10;
        e.unidadeMedidaProduto = QStringLiteral("KG");
        e.qtdPC = 5;
        e.qtdEtiquetas = 1;
        e.pesoLiquido = 12.5L;
        e.tara = 0.7L;
        e.dataProducao = hoje();
        e.dataValidade = hoje() + 30;
        e.idIdioma = 1;
        e.idRastreioOrigem = rtl::Variant::null();
        return e;
    }
};

}  // namespace labels::testing
