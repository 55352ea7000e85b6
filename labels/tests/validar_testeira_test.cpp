// ValidarTesteira on a real ZEPRA database: each check of the production-order validation with its
// exact message and font size, the boxes on the edges that pass, the first failing check deciding,
// the branches on the line origin and screen operation, and the planned-quantity check that closes
// an order item.

#include "labels/tests/validacao_support.h"

#include <QMap>
#include <functional>
#include <mutex>
#include <vector>

namespace labels::testing {
namespace {

// One table-driven case: a name for the failure trace, an edit applied to the passing box from
// caixa(), and the expected message text and font size (both unused, left empty and 0, when the
// box must pass).
struct Caso {
    const char* nome;
    std::function<void(TEtiqueta&)> ajuste;
    // Empty means nothing extra runs; several cases change the item row or add history or
    // parameter rows here.
    QString sql;  // run on the base fixture before the box is validated
    QString texto;
    int tamanho;
};

using Validacao = ValidacaoTest;

// Builds the expected stock-horizon message: the production day and the last allowed day, each as
// an offset from today in dd/MM/yyyy, with \r between the lines as the validation writes them.
QString dataProducaoInvalida(int producao, int ultimoDia) {
    return QStringLiteral("Data de Produção(") + ValidacaoTest::dia(producao) +
           QStringLiteral(
               ") inválida!!\rA maior data possível setada nos parâmetros de Materiais (parâmetro \"Dias "
               "Futuro Estoque\") é ") +
           ValidacaoTest::dia(ultimoDia) +
           QStringLiteral(".\rAltere o parâmetro ou modifique a data de produção na Ordem de Produção.");
}

// Each case breaks exactly one check of an otherwise passing box, and expects the box refused with
// that check's text, its font size and the sound flag on.
TEST_F(Validacao, BoxFailingOneCheckShowsExactlyItsMessage) {
    const std::vector<Caso> casos = {
        {"codigo de fabrica",
         [](TEtiqueta& e) {
             // Origin T with factory-code printing on but no code on the box fails and names the
             // box's line, 12; case 438 shows that a code of "123" lets it through.
             e.origemProcessoLinha = QStringLiteral("T");
             e.imprimeCodigoFabricaCodBar = true;
             e.idLinhaProducao = 12;
         },
         {},
         QStringLiteral(
             "É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! Linha código "
             "=> 12"),
         20},
        {"ordem inexistente",
         [](TEtiqueta& e) { e.idTabelaPcp = 999.0; },
         {},
         QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!"),
         24},
        {"ordem nula",
         [](TEtiqueta& e) { e.idTabelaPcp = rtl::Variant::null(); },
         {},
         QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!"),
         24},
        {"lote inexistente",
         [](TEtiqueta& e) { e.numeroLote = 78; },
         {},
         QStringLiteral("Informe o Lote!"),
         35},
        {"produto em branco",
         [](TEtiqueta& e) { e.codigoProduto = QStringLiteral("  "); },
         {},
         QStringLiteral("Informe o Produto!"),
         35},
        {"sem pecas",
         [](TEtiqueta& e) { e.qtdPC = 0; },
         {},
         QStringLiteral("Informe a Quantidade de Peças!"),
         35},
        {"tara negativa",
         [](TEtiqueta& e) {
             // One gram below zero is enough to fail; case 392 shows zero itself passes.
             e.validaTara = true;
             e.tara = -0.001L;
         },
         {},
         QStringLiteral("Tara inválida, não pode ser negativa!"),
         30},
        {"peso zerado",
         [](TEtiqueta& e) {
             // With validaPeso on, only zero is refused here; case 401 shows a negative weight
             // passes.
             e.validaPeso = true;
             e.pesoLiquido = 0;
         },
         {},
         QStringLiteral("Peso inválido!\rPeso 0(zerado)!"),
         30},
        {"abaixo do minimo",
         [](TEtiqueta& e) {
             // The box has 5 pieces, one below the minimum 6 that the message quotes.
             e.validaQtdMinima = true;
             e.qtdPcMinima = 6;
         },
         {},
         QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: 6 )"),
         20},
        {"acima do maximo",
         [](TEtiqueta& e) {
             // 5 pieces against a maximum of 4.
             e.validaQtdMaxima = true;
             e.qtdPcMaxima = 4;
         },
         {},
         QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: 4 )"),
         20},
        {"item em pausa", [](TEtiqueta&) {},
         QStringLiteral("UPDATE ZEPRA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'P';"),
         QStringLiteral("Item em Pausa!"), 35},
        {"item concluido", [](TEtiqueta&) {},
         QStringLiteral("UPDATE ZEPRA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'C';"),
         QStringLiteral("Item já concluído!"), 35},
        {"producao manual", [](TEtiqueta&) {},
         QStringLiteral("UPDATE ZEPRA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIDA = 0.5;"),
         QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para este produto "
                        "PRD10 e OP 500 !"),
         18},
        {"item nulo",
         [](TEtiqueta& e) { e.idItemTabelaPcp = rtl::Variant::null(); },
         {},
         QStringLiteral("Could not convert variant of type (Null) into type (Double)"),
         12},
        {"idioma sem descricao",
         [](TEtiqueta& e) {
             // Language 2 has no PRODUTO_PCP row for product 10; a null language id gets the same
             // message.
             e.validaIdiomaProduto = true;
             e.idIdioma = 2;
         },
         {},
         QStringLiteral("Idioma não cadastrado para o produto selecionado!"),
         20},
        {"idioma nulo",
         [](TEtiqueta& e) {
             e.validaIdiomaProduto = true;
             e.idIdioma = rtl::Variant::null();
         },
         {},
         QStringLiteral("Idioma não cadastrado para o produto selecionado!"),
         20},
        {"peso abaixo da faixa",
         [](TEtiqueta& e) {
             // 12.5 kg is one gram under 12.501; the limits are printed with three decimals and a
             // comma, and 1234.5 shows as 1234,500 with no thousands separator.
             e.validaPesoMinimoMaximo = true;
             e.pesoMinimo = 12.501L;
             e.pesoMaximo = 1234.5L;
         },
         {},
         QStringLiteral("Peso inválido!\rDeve estar entre 12,501 Kg e 1234,500 Kg"),
         23},
        {"peso acima da faixa",
         [](TEtiqueta& e) {
             // 12.5 kg is one gram over 12.499.
             e.validaPesoMinimoMaximo = true;
             e.pesoMinimo = 1.5L;
             e.pesoMaximo = 12.499L;
         },
         {},
         QStringLiteral("Peso inválido!\rDeve estar entre 1,500 Kg e 12,499 Kg"),
         23},
        {"data de producao alem do horizonte",
         [](TEtiqueta& e) {
             // With 5 future stock days, production at today + 6 is one day past the horizon.
             e.validarDataValidade = true;
             e.dataProducao = hoje() + 6;
         },
         QStringLiteral("INSERT INTO ZEPRA_MAT.PARAMETRO_MATERIAIS (CODIGO_EMPRESA, DIAS_FUTUROS_ESTOQUE) "
                        "VALUES (1, 5);"),
         dataProducaoInvalida(6, 5), 20},
        {"data de producao sem dias parametrizados",
         [](TEtiqueta& e) {
             // The parameter row has no DIAS_FUTUROS_ESTOQUE, read as 0 days, so the horizon is
             // today; today + 1.75 fails and the message shows day +1, its fraction dropped.
             e.validarDataValidade = true;
             e.dataProducao = hoje() + 1.75;
         },
         QStringLiteral("INSERT INTO ZEPRA_MAT.PARAMETRO_MATERIAIS (CODIGO_EMPRESA) VALUES (1);"),
         dataProducaoInvalida(1, 0), 20},
        {"validade de hoje a meia-noite",
         [](TEtiqueta& e) { e.dataValidade = hoje(); },
         {},
         QStringLiteral("Data de Validade(") + dia(0) + QStringLiteral(") inválida!!"),
         20},
        {"validade vencida",
         [](TEtiqueta& e) { e.dataValidade = hoje() - 3 + 0.9; },
         {},
         QStringLiteral("Data de Validade(") + dia(-3) + QStringLiteral(") inválida!!"),
         20},
        {"ordem nao iniciada",
         [](TEtiqueta& e) {
             // Yield on, origin D and no history row for order 500: the order counts as not
             // started.
             e.utilizaRendimento = true;
             e.origemProcessoLinha = QStringLiteral("D");
         },
         {},
         QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"),
         25},
        {"ordem pausada",
         [](TEtiqueta& e) {
             // The later history row (SYSDATE after SYSDATE - 1) is 'P', so the order is not
             // started either; operation RP does not skip this check, unlike RE in case 466.
             e.utilizaRendimento = true;
             e.origemProcessoLinha = QStringLiteral("D");
             e.operacaoProcessoTela = QStringLiteral("RP");
         },
         QStringLiteral(
             "INSERT INTO ZEPRA_PCP.HISTORICO_HORAS_TABELA_PCP VALUES (1, 500, SYSDATE - 1, 'I', 'X');"
             "INSERT INTO ZEPRA_PCP.HISTORICO_HORAS_TABELA_PCP VALUES (2, 500, SYSDATE, 'P', 'X');"),
         QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"), 25},
        {"sem parametro de rendimento",
         [](TEtiqueta& e) {
             // The order is started, but there is no MATERIAL/FAMILIA_MATERIA_PRIMA row for the
             // product's family, so the yield check fails and names PRD10.
             e.utilizaRendimento = true;
             e.origemProcessoLinha = QStringLiteral("D");
             e.producao = 1;
         },
         QStringLiteral(
             "INSERT INTO ZEPRA_PCP.HISTORICO_HORAS_TABELA_PCP VALUES (1, 500, SYSDATE, 'I', 'X');"),
         QStringLiteral(
             "Rendimento ativado!!!\rProduto PRD10 não possui \"parâmetro de rendimento\" cadastrado.\r"
             "Processo abortado!"),
         25},
    };
    // Every case runs against freshly reset tables. SCOPED_TRACE puts the case name on any failure
    // inside the loop.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // TEST_F already ran SetUp once; calling it again per case empties and reseeds the tables,
        // so one case's updates or inserts never reach the next.
        SetUp();
        if (!c.sql.isEmpty())
            sql(c.sql);
        TEtiqueta e = caixa();
        c.ajuste(e);
        GeradorTeste g(e);
        g.validar();
        // validar() sets validouEtq to true first, so false here means the check itself cleared
        // it.
        EXPECT_FALSE(g.validouEtq);
        ASSERT_EQ(g.mensagens.size(), 1);
        // The third member is the sound flag; every failure in this table plays the error sound.
        EXPECT_EQ(g.mensagens[0], (MensagemVista{c.texto, c.tamanho, true}))
            << g.mensagens[0].texto.toStdString() << " / " << g.mensagens[0].tamanho;
    }
}

// Boxes sitting exactly on a limit, or breaking a check whose switch is off or skipped by origin
// or operation, must pass with no message at all.
TEST_F(Validacao, BoxesOnTheEdgesPass) {
    const std::vector<Caso> casos = {
        {"nada a validar", [](TEtiqueta&) {}, {}, {}, 0},
        {"pecas iguais ao minimo e ao maximo",
         [](TEtiqueta& e) {
             // Minimum and maximum both equal the box's 5 pieces: both piece limits are inclusive.
             e.validaQtdMinima = e.validaQtdMaxima = true;
             e.qtdPcMinima = e.qtdPcMaxima = 5;
         },
         {},
         {},
         0},
        {"peso igual ao minimo",
         [](TEtiqueta& e) {
             // 12.5 kg equal to the minimum passes, so the weight range is inclusive at the
             // bottom.
             e.validaPesoMinimoMaximo = true;
             e.pesoMinimo = 12.5L;
             e.pesoMaximo = 20;
         },
         {},
         {},
         0},
        {"peso igual ao maximo",
         [](TEtiqueta& e) {
             // and inclusive at the top.
             e.validaPesoMinimoMaximo = true;
             e.pesoMinimo = 1;
             e.pesoMaximo = 12.5L;
         },
         {},
         {},
         0},
        {"tara zero",
         [](TEtiqueta& e) {
             // Zero tare is accepted; only values below zero are refused.
             e.validaTara = true;
             e.tara = 0;
         },
         {},
         {},
         0},
        {"tara negativa sem validar tara", [](TEtiqueta& e) { e.tara = -1; }, {}, {}, 0},
        {"peso negativo com validar peso",
         [](TEtiqueta& e) {
             // validaPeso refuses only a zero weight, so -2 kg passes.
             e.validaPeso = true;
             e.pesoLiquido = -2;
         },
         {},
         {},
         0},
        {"peso zero sem validar peso", [](TEtiqueta& e) { e.pesoLiquido = 0; }, {}, {}, 0},
        {"item e produto que nao combinam", [](TEtiqueta& e) { e.idItemTabelaPcp = 601.0; }, {}, {}, 0},
        {"producao no ultimo dia permitido",
         [](TEtiqueta& e) {
             // Today + 5.9 is still day 5 of a 5-day horizon: the comparison uses whole days.
             e.validarDataValidade = true;
             e.dataProducao = hoje() + 5.9;
         },
         QStringLiteral("INSERT INTO ZEPRA_MAT.PARAMETRO_MATERIAIS (CODIGO_EMPRESA, DIAS_FUTUROS_ESTOQUE) "
                        "VALUES (1, 5);"),
         {},
         0},
        {"sem parametros de materiais",
         [](TEtiqueta& e) {
             // With no PARAMETRO_MATERIAIS row at all there is no horizon, so even 400 days ahead
             // passes.
             e.validarDataValidade = true;
             e.dataProducao = hoje() + 400;
         },
         {},
         {},
         0},
        {"validade amanha a meia-noite", [](TEtiqueta& e) { e.dataValidade = hoje() + 1; }, {}, {}, 0},
        {"idioma cadastrado", [](TEtiqueta& e) { e.validaIdiomaProduto = true; }, {}, {}, 0},
        {"origem T salta ordem, lote, produto e pecas",
         [](TEtiqueta& e) {
             // Under origin T, a missing order, lot 0, no product, no pieces, negative tare with
             // validaTara on and a concluded item all pass, as long as a factory code is given.
             e.origemProcessoLinha = QStringLiteral("T");
             e.idTabelaPcp = 999.0;
             e.numeroLote = 0;
             e.codigoProduto.clear();
             e.qtdPC = 0;
             e.validaTara = true;
             e.tara = -1;
             e.imprimeCodigoFabricaCodBar = true;
             e.codigoFabricaCodBar = QStringLiteral("123");
         },
         QStringLiteral("UPDATE ZEPRA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'C';"),
         {},
         0},
        {"operacao RE salta codigo de fabrica e ordem",
         [](TEtiqueta& e) {
             // Operation RE passes with factory-code printing on and no code, an unknown order and
             // zero pieces.
             e.operacaoProcessoTela = QStringLiteral("RE");
             e.imprimeCodigoFabricaCodBar = true;
             e.idTabelaPcp = 999.0;
             e.qtdPC = 0;
         },
         {},
         {},
         0},
        {"operacao RP salta item e pesos",
         [](TEtiqueta& e) {
             // Operation RP passes with a paused item and a zero weight under validaPeso.
             e.operacaoProcessoTela = QStringLiteral("RP");
             e.validaPeso = true;
             e.pesoLiquido = 0;
         },
         QStringLiteral("UPDATE ZEPRA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'P';"),
         {},
         0},
        {"operacao RE nao exige ordem iniciada",
         [](TEtiqueta& e) {
             // Compare case 324: with RE the missing order start is not checked.
             e.utilizaRendimento = true;
             e.origemProcessoLinha = QStringLiteral("D");
             e.operacaoProcessoTela = QStringLiteral("RE");
         },
         {},
         {},
         0},
        {"rendimento so na origem D",
         [](TEtiqueta& e) {
             // The yield checks run only for origin D; X passes even with producao set and no
             // yield parameter.
             e.utilizaRendimento = true;
             e.origemProcessoLinha = QStringLiteral("X");
             e.producao = 1;
         },
         {},
         {},
         0},
        {"ordem iniciada e parametro de rendimento",
         [](TEtiqueta& e) {
             // Passes with a started order and material 5 under family 1, the family of group 100
             // that PRD10 belongs to.
             e.utilizaRendimento = true;
             e.origemProcessoLinha = QStringLiteral("D");
             e.producao = 1;
         },
         QStringLiteral(
             "INSERT INTO ZEPRA_PCP.HISTORICO_HORAS_TABELA_PCP VALUES (1, 500, SYSDATE, 'I', 'X');"
             "INSERT INTO ZEPRA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (5, 'TRASEIRO');"
             "INSERT INTO ZEPRA_PCP.FAMILIA_MATERIA_PRIMA VALUES (1, 5);"
             "INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL)"
             "  VALUES (50, 'MP50', 'TRASEIRO', 5);"),
         {},
         0},
    };
    // Same reset-per-case loop as the failing table, here expecting the box to stay validated.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        SetUp();
        if (!c.sql.isEmpty())
            sql(c.sql);
        TEtiqueta e = caixa();
        c.ajuste(e);
        GeradorTeste g(e);
        g.validar();
        EXPECT_TRUE(g.validouEtq);
        EXPECT_TRUE(g.mensagens.isEmpty())
            << (g.mensagens.isEmpty() ? "" : g.mensagens[0].texto.toStdString());
    }
}

// The box breaks several checks; only the first in order, the piece count, speaks, and the later
// checks' statements are never sent.
TEST_F(Validacao, FirstFailingCheckDecidesAndTheRestDoNotRun) {
    TEtiqueta e = caixa();
    e.qtdPC = 0;          // check 8
    e.validaTara = true;  // check 9 would fail too
    e.tara = -1;
    e.dataValidade = hoje() - 10;  // and the validity date
    e.utilizaRendimento = true;    // and the order start
    e.origemProcessoLinha = QStringLiteral("D");
    // Built before the generator, so every statement the validation sends is counted.
    Observador obs;
    GeradorTeste g(e);
    g.validar();
    EXPECT_FALSE(g.validouEtq);
    ASSERT_EQ(g.mensagens.size(), 1);
    EXPECT_EQ(g.mensagens[0], (MensagemVista{QStringLiteral("Informe a Quantidade de Peças!"), 35, true}));
    // Neither the item-situation lookup nor the order-start lookup is sent once the piece check
    // has failed.
    EXPECT_EQ(obs.contar(QStringLiteral("i.situacao")), 0);
    EXPECT_EQ(obs.contar(QStringLiteral("situacao_tabela_pcp")), 0);
    // The order and lot lookups run whatever came before them.
    EXPECT_EQ(obs.contar(QStringLiteral("FROM ZEPRA_PCP.PARAMETRO_LOTE")), 1);
}

// Everything the checks look up for order 500: stock horizon, order started, yield parameter,
// deboning heads (3 -> 6 pieces, 1 packed), a box of 40 kg registered, traced origin 70 with 500 kg.
const char* const kTudoParametrizado = R"(
INSERT INTO ZEPRA_MAT.PARAMETRO_MATERIAIS (CODIGO_EMPRESA, DIAS_FUTUROS_ESTOQUE) VALUES (1, 5);
INSERT INTO ZEPRA_PCP.HISTORICO_HORAS_TABELA_PCP VALUES (1, 500, SYSDATE, 'I', 'X');
INSERT INTO ZEPRA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (5, 'TRASEIRO');
INSERT INTO ZEPRA_PCP.FAMILIA_MATERIA_PRIMA VALUES (1, 5);
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL) VALUES (50, 'MP50', 'TRASEIRO', 5);
INSERT INTO ZEPRA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP) VALUES (900, 500);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (1, 900, 10, 80);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (2, 900, 10, 80);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (3, 900, 10, 80);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, PESO, QUANTIDADE, ID_TABELA_PCP, ID_ITEM_TABELA_PCP)
  VALUES (1, 10, 40, 1, 500, 600);
INSERT INTO ZEPRA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, DATA_RECEPCAO) VALUES (3, SYSDATE);
INSERT INTO ZEPRA_PCP.RECEPCAO_ITEM_RASTREADO (ID_RECEPCAO_ITEM_RASTREADO, ID_RECEPCAO_PRODUTO, SEQUENCIAL_PRODUTO) VALUES (70, 3, 10);
INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, PESO, ID_RASTREIO_ORIGEM, ID_ITEM_RECEPCAO_PRODUTO) VALUES (2, 500, 70, 1);
)";

// With every switch on and every table filled, the box passes and each tagged check statement goes
// out exactly once.
TEST_F(Validacao, BoxPassingEveryCheckSendsEachStatementWithItsTag) {
    sql(QString::fromUtf8(kTudoParametrizado));
    TEtiqueta e = caixa();
    e.origemProcessoLinha = QStringLiteral("D");
    e.validaPcPrdRastreabilidade = true;
    // The box's 5 pieces lie within 1..10 and its 12.5 kg within 10..15.
    e.validaQtdMinima = e.validaQtdMaxima = e.validaTara = e.validaPeso = e.validaPesoMinimoMaximo = true;
    e.qtdPcMinima = 1;
    e.qtdPcMaxima = 10;
    e.pesoMinimo = 10;
    e.pesoMaximo = 15;
    // The planned-quantity tests set this flag on every box; here it brings the item's
    // planned-quantity statements in.
    e.OrdemProducaoGenerica = true;
    e.validaIdiomaProduto = true;
    e.validarDataValidade = true;
    e.utilizaRendimento = true;
    e.producao = 1;
    // 70 is the RECEPCAO_ITEM_RASTREADO row of kTudoParametrizado.
    e.idRastreioOrigem = 70;
    Observador obs;
    GeradorTeste g(e);
    g.validar();
    EXPECT_TRUE(g.validouEtq);
    EXPECT_TRUE(g.mensagens.isEmpty()) << (g.mensagens.isEmpty() ? "" : g.mensagens[0].texto.toStdString());
    for (const char* trecho :
         {"SELECT /*PRG# 8214*/ ROUND(QUANTIDADE_PC_ENTRADA_CONV", "select /*PRG #8214*/ i.situacao",
          "select /*PRG #8214*/ t.caixas quantidade", "select /*PRG #8214*/ NVL(dias_futuros_estoque",
          "select /*PRG #8214*/ substr(zepra_pcp.pkg_historico_horas_tabela_pcp", "select /*PRG #8214*/ 1",
          "from zepra_pcp.recepcao_item_rastreado i"}) {
        // Exactly one match: a repeated or skipped statement fails the test.
        EXPECT_EQ(obs.contar(QString::fromUtf8(trecho)), 1) << trecho;
    }
    EXPECT_EQ(obs.contar(QStringLiteral("update ")), 0);  // 40 + 12.5 stays within 100 + 10 %
}

// Every statement with the connection name it was sent on and its binds.
class ObservadorBanco : public db::StatementObserver {
public:
    // Bind names (upper case) with the kind of value each was sent as.
    using Binds = QMap<QString, rtl::VarType>;

    // Registers itself for the object's lifetime; the destructor clears the registration so no
    // statement reaches a destroyed observer.
    ObservadorBanco() { db::setStatementObserver(this); }
    ~ObservadorBanco() override { db::setStatementObserver(nullptr); }
    void statementSent(const QString& banco, const QString& sql,
                       const QList<QPair<QString, rtl::Variant>>& valores) override {
        // Only the bind names, upper-cased, and their value types are kept; the values themselves
        // are not.
        Binds b;
        for (const auto& [nome, valor] : valores)
            b.insert(nome.toUpper(), valor.type());
        // The mutex guards vistos_ between this callback and the queries below.
        std::lock_guard lock(m_);
        vistos_.append({banco, sql, b});
    }
    // The names the statements containing `trecho` were sent on.
    QStringList bancos(const QString& trecho) {
        // Matching ignores case here, so one fragment finds a statement however its keywords are
        // written.
        std::lock_guard lock(m_);
        QStringList r;
        for (const Visto& v : vistos_)
            if (v.sql.contains(trecho, Qt::CaseInsensitive))
                r << v.banco;
        return r;
    }
    // The binds of each statement that contains `trecho` (case sensitive: tags and keywords as written).
    QList<Binds> binds(const QString& trecho) {
        // Matching is case sensitive here, so a fragment picks tagged statements only when written
        // as they are sent.
        std::lock_guard lock(m_);
        QList<Binds> r;
        for (const Visto& v : vistos_)
            if (v.sql.contains(trecho))
                r << v.binds;
        return r;
    }

private:
    // One statement seen: the connection name it went on, its text and its bind types.
    struct Visto {
        QString banco;
        QString sql;
        Binds binds;
    };
    std::mutex m_;
    QList<Visto> vistos_;
};

// The checks' own statements go to the job's database; the common lookups and the origin balance to
// the library's connection.
TEST_F(Validacao, StatementsRunOnTheJobsDatabaseName) {
    // The library's connection; linha below shares its handle, so statements sent under either
    // name reach the same database and the rows inserted here.
    db::Database* principal = db::Session::defaultSession().findDatabase(QStringLiteral("Data_Base"));
    ASSERT_NE(principal, nullptr);
    principal->open();
    db::Database linha(QStringLiteral("Banco_Linha"));
    linha.setHandle(principal->handle());
    sql(QStringLiteral(R"(
INSERT INTO ZEPRA_PCP.HISTORICO_HORAS_TABELA_PCP VALUES (1, 500, SYSDATE, 'I', 'X');
INSERT INTO ZEPRA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP) VALUES (900, 500);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO) VALUES (1, 900, 10);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO) VALUES (2, 900, 10);
INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO) VALUES (3, 900, 10);
)"));

    TEtiqueta e = caixa();
    // The name is padded with spaces; the assertions expect "Banco_Linha" exactly, so the name is
    // used trimmed.
    e.dataBaseName = QStringLiteral(" Banco_Linha ");
    // Switches on the checks whose statements this test locates by fragment.
    e.validaPcPrdRastreabilidade = e.OrdemProducaoGenerica = e.validarDataValidade = true;
    e.utilizaRendimento = true;
    e.origemProcessoLinha = QStringLiteral("D");
    e.idRastreioOrigem = 70;
    // Built after the inserts, so only the validation's statements are recorded.
    ObservadorBanco obs;
    GeradorTeste g(e);
    g.validar();
    EXPECT_TRUE(g.mensagens.isEmpty());
    const QStringList daLinha = {QStringLiteral("Banco_Linha")};
    // Each list must be exactly one name: a statement sent twice, or sent on the other name,
    // fails.
    EXPECT_EQ(obs.bancos(QStringLiteral("QUANTIDADE_PC_RESTANTE")), daLinha);
    EXPECT_EQ(obs.bancos(QStringLiteral("i.quantidade_produzida")), daLinha);
    EXPECT_EQ(obs.bancos(QStringLiteral("t.caixas quantidade")), daLinha);
    EXPECT_EQ(obs.bancos(QStringLiteral("dias_futuros_estoque")), daLinha);
    EXPECT_EQ(obs.bancos(QStringLiteral("situacao_tabela_pcp")), daLinha);
    // The lot lookup and the traced-origin balance must go out under these exact spellings of the
    // library connection's name.
    EXPECT_EQ(obs.bancos(QStringLiteral("FROM ZEPRA_PCP.PARAMETRO_LOTE")),
              QStringList{QStringLiteral("data_base")});
    EXPECT_EQ(obs.bancos(QStringLiteral("recepcao_item_rastreado")),
              QStringList{QStringLiteral("Data_Base")});
    // Clears the borrowed handle from linha before it goes out of scope.
    linha.setHandle(nullptr);
}

// Keys go as floats and product codes as text, in every statement of the checks (the closing update
// included, with its tag).
TEST_F(Validacao, EachStatementBindsItsKeysAsFloatsAndCodesAsText) {
    // Yield, dates, pieces and the traced origin are all filled, so every statement of the checks
    // is sent.
    sql(QString::fromUtf8(kTudoParametrizado));
    ObservadorBanco obs;
    // A box that passes every check and crosses the plan (40 + 80 > 110), closing the item.
    TEtiqueta e = caixa();
    e.origemProcessoLinha = QStringLiteral("D");
    e.validaPcPrdRastreabilidade = e.OrdemProducaoGenerica = e.validarDataValidade = true;
    e.utilizaRendimento = true;
    e.producao = 1;
    // 40 kg already registered plus 80 kg gives 120, above 100 + 10 % = 110, so the closing update
    // runs.
    e.pesoLiquido = 80;
    e.idRastreioOrigem = 70;
    GeradorTeste g(e);
    g.validar();
    EXPECT_TRUE(g.mensagens.isEmpty()) << (g.mensagens.isEmpty() ? "" : g.mensagens[0].texto.toStdString());
    // A return box of the same order (its order checks skipped): the order start and the returnable
    // balance.
    TEtiqueta r = caixa();
    // Operation RE skips the order checks, yet the return box still sends the order-start lookup
    // and SALDO_RETORNO.
    r.operacaoProcessoTela = QStringLiteral("RE");
    r.etiquetaRetornoMateriaPrima = true;
    r.pesoRetornoMateriaPrima = 1;
    GeradorTeste retorno(r);
    retorno.validar();
    EXPECT_TRUE(retorno.mensagens.isEmpty());

    using B = ObservadorBanco::Binds;
    // Shorthand for the two bind types the table expects.
    const auto F = rtl::VarType::Double;
    const auto S = rtl::VarType::String;
    // For each fragment: how many statements contain it, and the exact bind set each must carry.
    const struct {
        const char* trecho;
        int vezes;
        B binds;
    } esperados[] = {
        {"QUANTIDADE_PC_RESTANTE", 1, B{{"ID_ITEM_TABELA_PCP", F}, {"CODIGO_PRODUTO", S}}},
        {"i.quantidade_produzida", 1, B{{"ID_ITEM_TABELA_PCP", F}, {"CODIGO_PRODUTO", S}}},
        {"t.caixas quantidade", 1, B{{"ID_TABELA_PCP", F}, {"ID_ITEM_TABELA_PCP", F}, {"CODIGO_PRODUTO", S}}},
        {"update /*PRG #8214*/ zepra_pcp.item_tabela_pcp set situacao = 'C'", 1,
         B{{"ID_ITEM_TABELA_PCP", F}, {"SEQUENCIAL_PRODUTO", F}}},
        {"dias_futuros_estoque", 1, B{{"CODIGO_PRODUTO", S}}},
        {"situacao_tabela_pcp", 2, B{{"ID_TABELA_PCP", F}}},
        {"select /*PRG #8214*/ 1", 1, B{{"SEQUENCIAL_PRODUTO", F}}},
        {"recepcao_item_rastreado", 1, B{{"ID_RECEPCAO_ITEM_RASTREADO", F}}},
        {"SALDO_RETORNO", 1, B{{"ID_TABELA_PCP", F}, {"SEQUENCIAL_PRODUTO", F}}},
    };
    for (const auto& x : esperados) {
        SCOPED_TRACE(x.trecho);
        // Each matching statement is compared as a whole map, so an extra bind, a missing one or a
        // different type fails; situacao_tabela_pcp appears twice, once per box.
        const QList<B> vistos = obs.binds(QString::fromUtf8(x.trecho));
        ASSERT_EQ(vistos.size(), x.vezes);
        for (const B& b : vistos)
            EXPECT_EQ(b, x.binds);
    }
}

// Check of the planned quantity: boxes already registered for the item plus this one against the
// quantity to produce with its tolerance.
struct CasoPlano {
    // One plan case: fixture SQL, an edit to the box, the item situation expected afterwards and
    // the expected message.
    const char* nome;
    QString sql;  // boxes and plan
    std::function<void(TEtiqueta&)> ajuste;
    QString situacaoDepois;
    QString mensagem;  // empty: the box passes
};

TEST_F(Validacao, PlannedQuantityClosesTheItemWhenCrossed) {
    // Two registered boxes: 50 + 40 = 90 kg as weight, or 2 boxes when the unit is U (each row's
    // QUANTIDADE of 4 is not what is counted).
    const QString duasCaixas = QStringLiteral(
        "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, PESO, QUANTIDADE, "
        "ID_TABELA_PCP, "
        "ID_ITEM_TABELA_PCP) VALUES (1, 10, 50, 4, 500, 600);"
        "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, PESO, QUANTIDADE, "
        "ID_TABELA_PCP, "
        "ID_ITEM_TABELA_PCP) VALUES (2, 10, 40, 4, 500, 600);");
    // The message shown when a return box crosses the plan.
    const QString retorno =
        QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!");
    // The plan is 100 with 10 % tolerance, a limit of 110, unless a case's SQL changes it.
    const std::vector<CasoPlano> casos = {
        {"plano exato com tolerancia",
         duasCaixas,
         [](TEtiqueta& e) { e.pesoLiquido = 20; },
         QStringLiteral("A"),
         {}},
        {"um grama alem fecha e aceita",
         duasCaixas,
         [](TEtiqueta& e) { e.pesoLiquido = 20.001L; },
         QStringLiteral("C"),
         {}},
        {"retorno conta o peso a retornar", duasCaixas,
         [](TEtiqueta& e) {
             // A return counts the weight to return, not the net weight: 90 + 20.001 crosses 110,
             // so the item closes and the box is refused with the return message.
             e.etiquetaRetornoMateriaPrima = true;
             e.pesoLiquido = 1;
             e.pesoRetornoMateriaPrima = 20.001;
         },
         QStringLiteral("C"), retorno},
        {"retorno dentro do plano",
         duasCaixas +
             QStringLiteral(
                 "INSERT INTO ZEPRA_PCP.HISTORICO_HORAS_TABELA_PCP VALUES (1, 500, SYSDATE, 'I', 'X');"),
         [](TEtiqueta& e) {
             // 90 + 20 returned is exactly 110, so a net 500 kg does not matter and the item stays
             // open.
             e.etiquetaRetornoMateriaPrima = true;
             e.pesoLiquido = 500;
             e.pesoRetornoMateriaPrima = 20;
         },
         QStringLiteral("A"),
         {}},
        {"unidades: caixas mais uma",
         duasCaixas + QStringLiteral(
                          "UPDATE ZEPRA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 3, TOLERANCIA = NULL;"),
         [](TEtiqueta& e) {
             // Unit U counts boxes: 2 registered + 1 is 3, not above a plan of 3 with a null
             // tolerance, so 1000 kg is ignored.
             e.unidadeMedidaProduto = QStringLiteral("U");
             e.pesoLiquido = 1000;
         },
         QStringLiteral("A"),
         {}},
        {"unidades: alem do plano",
         duasCaixas + QStringLiteral(
                          "UPDATE ZEPRA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 2.5, TOLERANCIA = 0;"),
         [](TEtiqueta& e) { e.unidadeMedidaProduto = QStringLiteral("U"); },
         QStringLiteral("C"),
         {}},
        {"unidades: retorno conta as etiquetas",
         duasCaixas +
             QStringLiteral("UPDATE ZEPRA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 4, TOLERANCIA = 0;"),
         [](TEtiqueta& e) {
             // A return in units adds its labels: 2 + 3 = 5 crosses a plan of 4, closing the item
             // and refusing the box.
             e.unidadeMedidaProduto = QStringLiteral("U");
             e.etiquetaRetornoMateriaPrima = true;
             e.qtdEtiquetas = 3;
         },
         QStringLiteral("C"), retorno},
        {"item em outra situacao nada se compara",
         duasCaixas + QStringLiteral("UPDATE ZEPRA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'E';"),
         [](TEtiqueta& e) { e.pesoLiquido = 500; },
         QStringLiteral("E"),
         {}},
        {"sem caixas registradas nada se compara",
         {},
         [](TEtiqueta& e) { e.pesoLiquido = 5000; },
         QStringLiteral("A"),
         {}},
        // 0.1 + 0.2 summed in binary floating point is a hair above 0.3; the plan is still met exactly.
        {"somas decimais exatas",
         QStringLiteral(
             "UPDATE ZEPRA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 0.6, TOLERANCIA = 0;"
             "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, PESO, ID_TABELA_PCP, "
             "ID_ITEM_TABELA_PCP) VALUES (1, 10, 0.1, 500, 600);"
             "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, PESO, ID_TABELA_PCP, "
             "ID_ITEM_TABELA_PCP) VALUES (2, 10, 0.2, 500, 600);"),
         [](TEtiqueta& e) { e.pesoLiquido = 0.3L; },
         QStringLiteral("A"),
         {}},
    };
    // Each case resets the tables, validates, then reads the item's situation back from the
    // database.
    for (const CasoPlano& c : casos) {
        SCOPED_TRACE(c.nome);
        SetUp();
        if (!c.sql.isEmpty())
            sql(c.sql);
        TEtiqueta e = caixa();
        // Every plan case sets this flag on its box before the case's own edit.
        e.OrdemProducaoGenerica = true;
        c.ajuste(e);
        GeradorTeste g(e);
        g.validar();
        // Reads the situation after validation: C means the check closed item 600.
        db::Query q;
        q.sql() << QStringLiteral(
            "SELECT SITUACAO FROM ZEPRA_PCP.ITEM_TABELA_PCP WHERE ID_ITEM_TABELA_PCP = 600");
        q.open();
        EXPECT_EQ(q.field(0).asString(), c.situacaoDepois);
        // An empty expected message means the box passed, whether or not the item was closed.
        if (c.mensagem.isEmpty()) {
            EXPECT_TRUE(g.validouEtq);
            EXPECT_TRUE(g.mensagens.isEmpty())
                << (g.mensagens.isEmpty() ? "" : g.mensagens[0].texto.toStdString());
        } else {
            EXPECT_FALSE(g.validouEtq);
            ASSERT_EQ(g.mensagens.size(), 1);
            EXPECT_EQ(g.mensagens[0].texto, c.mensagem);
        }
    }
}

// 105 kg registered + 12.5 kg = 117.5 kg crosses 110: the first box is accepted and closes the
// item, and the next identical box then meets the concluded item.
TEST_F(Validacao, NextBoxOfAClosedItemFailsAsConcluded) {
    sql(QStringLiteral(
        "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, PESO, ID_TABELA_PCP, "
        "ID_ITEM_TABELA_PCP) VALUES (1, 10, 105, 500, 600);"));
    TEtiqueta e = caixa();
    e.OrdemProducaoGenerica = true;
    GeradorTeste primeira(e);
    primeira.validar();
    EXPECT_TRUE(primeira.validouEtq);
    EXPECT_TRUE(primeira.mensagens.isEmpty());

    // A new generator on the same box data; only the item row changed in between.
    GeradorTeste segunda(e);
    segunda.validar();
    EXPECT_FALSE(segunda.validouEtq);
    ASSERT_EQ(segunda.mensagens.size(), 1);
    EXPECT_EQ(segunda.mensagens[0], (MensagemVista{QStringLiteral("Item já concluído!"), 35, true}));
}

}  // namespace
}  // namespace labels::testing
