// Lot registration of a validated box on a real ZEPRA database: the lot-entry row column by column,
// the reprocessed older box, internal labels, the automatic-production row, and the failure path
// (message, cancellation with "05-", silent abort).

#include "labels/tests/registro_support.h"

#include "platform/core/exceptions.h"
#include "platform/db/db.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using labels::TEtiqueta;
using labels::testing::GeradorRegistro;
using labels::testing::MensagemVista;
using labels::testing::dia;
using labels::testing::linhas;
using labels::testing::sql;

const QString kFalha = QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r");

class RegistrarLote : public labels::testing::TesteRegistro {
protected:
    // A representative production box: every column of the entry gets a value of its own.
    static TEtiqueta caixa() {
        TEtiqueta e;
        e.geraLoteEntrada = true;
        e.numeroCaixa = QStringLiteral("CX-0001");
        // The fraction of the day is kept here. The automatic-production row reads 0.75 back as
        // 18:00:00, but the entry's DATA_PRODUCAO column stores midnight.
        e.dataProducao = dia(2026, 12, 10, 0.75);
        e.sequencialProduto = 902;
        e.pesoLiquido = 12.345L;
        e.tipoMovimento = 3;
        e.especieMovimento = QStringLiteral("PRD");
        e.idParametroLote = 44;
        e.dataValidade = dia(2027, 3, 10, 0.5);
        e.qtdPC = 6;
        e.tipoEmbalagem = 2;
        e.tara = 1.25L;
        e.reimpressao = 1;
        e.producao = 1;
        e.reprocessamento = 0;
        e.taraEmbalagem = 0.25L;
        e.taraCaixa = 1.0L;
        e.idTabelaPcp = 7001.0;
        e.idIdioma = 2;
        e.idItemTabelaPcp = 7002.0;
        e.dataImpressa = dia(2026, 12, 11, 0.3);
        // Slaughter and freezing dates are Variants, so the cases below can set them to Null.
        e.dataAbate = rtl::Variant::fromDateTime(dia(2026, 12, 8, 0.4));
        // Stored in ID_LOTE_ANTERIOR even though reprocessamento is 0 here. The expected row reads
        // "99".
        e.idLoteAnteriorRep = 99.0;
        e.dataCongelamento = rtl::Variant::fromDateTime(dia(2026, 12, 9, 0.9));
        e.sexo = QStringLiteral("M");
        e.codigoSif = QStringLiteral("SIF123");
        e.idLocalProducao = 5.0;
        e.idLinhaProducao = 12;
        e.idOrdemVenda = 8001.0;
        e.sequencialPedido = 3.0;
        e.idPallet = 9001.0;
        e.nomeTerminal = QStringLiteral("TERM-01");
        e.pesoPadraoReal = 12.5;
        e.idProcesso = 33;
        e.agruparProcesso = QStringLiteral("GRP");
        e.utilizaProcessoProducao = true;
        e.qtdeVara = 4;
        e.idRecipienteIndustrial = 77;
        e.taraTotalVara = 2.5;
        e.pesoRecipiente = 3.75;
        e.idRecepcaoOrigem = 55.0;
        e.idRastreioOrigem = 66.0;
        return e;
    }

    // Reads one column of one entry row as text. The id is formatted with no decimals, so 200001.0
    // is queried as 200001, and an empty result means NULL.
    static QString coluna(double id, const QString& nome) {
        return linhas(QStringLiteral("SELECT %1 FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = %2")
                          .arg(nome)
                          .arg(id, 0, 'f', 0));
    }
};

TEST_F(RegistrarLote, InsertsTheBoxColumnByColumn) {
    // Built before the generator so it records every statement the step sends.
    labels::testing::Observador obs;
    GeradorRegistro g(caixa());
    g.RegistrarLoteEntrada();

    // The generated id must come back as a Double Variant, not as an integer or text.
    ASSERT_EQ(g.etiqueta.idLoteEntradaGerado.type(), rtl::VarType::Double);
    const double id = g.etiqueta.idLoteEntradaGerado.toDouble();
    EXPECT_GT(id, 0);
    // Dates read back at midnight whatever fraction of the day the box carried. Numbers lose
    // trailing zeros (taraCaixa 1.0 reads "1"), the boolean reads "1", and SEGUNDA_VIA and
    // CANCELADO are left NULL on a new entry.
    const struct {
        const char* coluna;
        const char* valor;
    } esperado[] = {
        {"NUMERO_CAIXA", "CX-0001"},
        {"DATA_PRODUCAO", "2026-12-10 00:00:00"},
        {"SEQUENCIAL_PRODUTO", "902"},
        {"PESO", "12.345"},
        {"TIPO_MOVIMENTO", "3"},
        {"ESPECIE_MOVIMENTO", "PRD"},
        {"ID_PARAMETRO_LOTE", "44"},
        {"DATA_VALIDADE", "2027-03-10 00:00:00"},
        {"QUANTIDADE", "6"},
        {"TIPO_EMBALAGEM", "2"},
        {"TARA_TOTAL", "1.25"},
        {"REIMPRESSAO", "1"},
        {"PRODUCAO", "1"},
        {"REPROCESSAMENTO", "0"},
        {"TARA_EMBALAGEM", "0.25"},
        {"TARA_CAIXA", "1"},
        {"ID_TABELA_PCP", "7001"},
        {"ID_IDIOMA", "2"},
        {"ID_ITEM_TABELA_PCP", "7002"},
        {"DATA_IMPRESSA", "2026-12-11 00:00:00"},
        {"DATA_ABATE", "2026-12-08 00:00:00"},
        {"ID_LOTE_ANTERIOR", "99"},
        {"DATA_CONGELAMENTO", "2026-12-09 00:00:00"},
        {"SEXO", "M"},
        {"CODIGO_SIF", "SIF123"},
        {"ID_LOCAL_PRODUCAO", "5"},
        {"ID_LINHA_PRODUCAO", "12"},
        {"ID_ORDEM_VENDA", "8001"},
        {"SEQUENCIAL_PEDIDO", "3"},
        {"ID_PALLET", "9001"},
        {"NOME_TERMINAL", "TERM-01"},
        {"PESO_PADRAO_REAL", "12.5"},
        {"ID_PROCESSO", "33"},
        {"AGRUPARPROCESSO", "GRP"},
        {"UTILIZA_PROCESSO_PRODUCAO", "1"},
        {"QTDE_VARA", "4"},
        {"ID_RECIPIENTE_INDUSTRIAL", "77"},
        {"TARA_TOTAL_VARA", "2.5"},
        {"PESO_RECIPIENTE", "3.75"},
        {"ID_RECEPCAO_ORIGEM", "55"},
        {"ID_RASTREIO_ORIGEM", "66"},
        {"SEGUNDA_VIA", ""},
        {"CANCELADO", ""},
    };
    // The column name is streamed into each failure, so a mismatch names the column that broke.
    for (const auto& c : esperado)
        EXPECT_EQ(coluna(id, QString::fromUtf8(c.coluna)), QString::fromUtf8(c.valor)) << c.coluna;

    // One insert with the tag; the binds keep their kinds (integer pieces, the language id's own
    // type, slaughter and freezing dates as whole days).
    QStringList inserts;
    // Statements are matched on the lowercase table name, which is how the insert text is sent.
    for (const QString& s : obs.enviados())
        if (s.contains(QStringLiteral("into zepra_pcp.lote_entrada"))) inserts << s;
    ASSERT_EQ(inserts.size(), 1);
    EXPECT_TRUE(inserts[0].startsWith(QStringLiteral("insert /*PRG #8214*/ into zepra_pcp.lote_entrada")));
    // The table starts empty for this test, so exactly one row proves no second insert or
    // duplicate.
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(*) FROM ZEPRA_PCP.LOTE_ENTRADA")), QStringLiteral("1"));
    // A successful run shows no message and records no cancellation reason.
    EXPECT_TRUE(g.mensagens.isEmpty());
    EXPECT_TRUE(g.motivos.isEmpty());
}

TEST_F(RegistrarLote, BindKinds) {
    // Keeps the binds of the last statement aimed at the lot-entry table and ignores all others.
    struct Vistos : db::StatementObserver {
        QList<QPair<QString, rtl::Variant>> binds;
        void statementSent(const QString&, const QString& s, const QList<QPair<QString, rtl::Variant>>& b) override {
            if (s.contains(QStringLiteral("into zepra_pcp.lote_entrada"))) binds = b;
        }
        // Names are compared case-insensitively. A missing bind returns a text sentinel, so a type
        // check fails instead of matching by accident.
        rtl::Variant valor(const char* nome) const {
            for (const auto& [n, v] : binds)
                if (n.compare(QLatin1String(nome), Qt::CaseInsensitive) == 0) return v;
            return QStringLiteral("<sem bind>");
        }
    } vistos;
    // The observer is global and points at a local object, so it is removed right after the call
    // and never outlives vistos.
    db::setStatementObserver(&vistos);
    TEtiqueta e = caixa();
    // The language id is given as text here to show it is bound with its own type, not converted
    // to a number.
    e.idIdioma = QStringLiteral("3");
    GeradorRegistro g(e);
    g.RegistrarLoteEntrada();
    db::setStatementObserver(nullptr);

    EXPECT_EQ(vistos.valor("quantidade").type(), rtl::VarType::Integer);
    EXPECT_EQ(vistos.valor("reimpressao").type(), rtl::VarType::Integer);
    EXPECT_EQ(vistos.valor("id_idioma"), rtl::Variant(QStringLiteral("3")));
    EXPECT_EQ(vistos.valor("id_lote_entrada").type(), rtl::VarType::Double);
    // The packaging type is set as an integer on the box but is bound as a Double, unlike quantity
    // and reprint.
    EXPECT_EQ(vistos.valor("tipo_embalagem").type(), rtl::VarType::Double);
    EXPECT_EQ(vistos.valor("UTILIZA_PROCESSO_PRODUCAO").type(), rtl::VarType::Double);
    // Slaughter time 0.4 of a day is dropped: the bind carries midnight of the 8th.
    EXPECT_EQ(vistos.valor("data_abate").toDateTime(), dia(2026, 12, 8));
    EXPECT_EQ(vistos.valor("data_congelamento").toDateTime(), dia(2026, 12, 9));
    // The production date is bound with its 18:00 time. The column still reads midnight because
    // the cut happens in the SQL.
    EXPECT_EQ(vistos.valor("data_producao").toDateTime(), dia(2026, 12, 10, 0.75));  // cut by trunc()
}

// Zero keys, Null and empty Variants: what each stores.
TEST_F(RegistrarLote, ZeroKeysAndMissingValuesStoreNull) {
    // Each case starts from a fresh box and changes one field. Zero keys and Null, empty or blank
    // Variants store NULL. A false flag stores 0, an empty packaging Variant stores 0, and the
    // text "68" stores 68.
    const struct {
        const char* caso;
        std::function<void(TEtiqueta&)> ajustar;
        const char* coluna;
        const char* valor;
    } casos[] = {
        {"peso padrão 0", [](TEtiqueta& e) { e.pesoPadraoReal = 0; }, "PESO_PADRAO_REAL", ""},
        {"processo 0", [](TEtiqueta& e) { e.idProcesso = 0; }, "ID_PROCESSO", ""},
        {"recipiente 0", [](TEtiqueta& e) { e.idRecipienteIndustrial = 0; }, "ID_RECIPIENTE_INDUSTRIAL", ""},
        {"sem processo de produção", [](TEtiqueta& e) { e.utilizaProcessoProducao = false; },
         "UTILIZA_PROCESSO_PRODUCAO", "0"},
        {"recepção Null", [](TEtiqueta& e) { e.idRecepcaoOrigem = rtl::Variant::null(); }, "ID_RECEPCAO_ORIGEM", ""},
        {"recepção vazia", [](TEtiqueta& e) { e.idRecepcaoOrigem = rtl::Variant(); }, "ID_RECEPCAO_ORIGEM", ""},
        {"recepção texto vazio", [](TEtiqueta& e) { e.idRecepcaoOrigem = QString(); }, "ID_RECEPCAO_ORIGEM", ""},
        {"recepção 0", [](TEtiqueta& e) { e.idRecepcaoOrigem = 0; }, "ID_RECEPCAO_ORIGEM", ""},
        {"rastreio Null", [](TEtiqueta& e) { e.idRastreioOrigem = rtl::Variant::null(); }, "ID_RASTREIO_ORIGEM", ""},
        {"rastreio vazio", [](TEtiqueta& e) { e.idRastreioOrigem = rtl::Variant(); }, "ID_RASTREIO_ORIGEM", ""},
        {"rastreio 0", [](TEtiqueta& e) { e.idRastreioOrigem = 0.0; }, "ID_RASTREIO_ORIGEM", ""},
        {"rastreio em texto", [](TEtiqueta& e) { e.idRastreioOrigem = QStringLiteral("68"); }, "ID_RASTREIO_ORIGEM", "68"},
        {"tabela Null", [](TEtiqueta& e) { e.idTabelaPcp = rtl::Variant::null(); }, "ID_TABELA_PCP", ""},
        {"idioma Null", [](TEtiqueta& e) { e.idIdioma = rtl::Variant::null(); }, "ID_IDIOMA", ""},
        {"abate Null", [](TEtiqueta& e) { e.dataAbate = rtl::Variant::null(); }, "DATA_ABATE", ""},
        {"congelamento Null", [](TEtiqueta& e) { e.dataCongelamento = rtl::Variant::null(); }, "DATA_CONGELAMENTO", ""},
        {"sexo Null", [](TEtiqueta& e) { e.sexo = rtl::Variant::null(); }, "SEXO", ""},
        {"pallet Null", [](TEtiqueta& e) { e.idPallet = rtl::Variant::null(); }, "ID_PALLET", ""},
        {"lote anterior Null", [](TEtiqueta& e) { e.idLoteAnteriorRep = rtl::Variant::null(); }, "ID_LOTE_ANTERIOR", ""},
        {"embalagem vazia", [](TEtiqueta& e) { e.tipoEmbalagem = rtl::Variant(); }, "TIPO_EMBALAGEM", "0"},
        {"caixa sem número", [](TEtiqueta& e) { e.numeroCaixa.clear(); }, "NUMERO_CAIXA", ""},
    };
    // Rows accumulate across cases, so each lookup goes through the id generated in that
    // iteration.
    for (const auto& c : casos) {
        TEtiqueta e = caixa();
        c.ajustar(e);
        GeradorRegistro g(e);
        g.RegistrarLoteEntrada();
        // A recorded cancellation reason means the step failed, and the column check would be
        // meaningless, so the loop stops there.
        ASSERT_TRUE(g.motivos.isEmpty()) << c.caso;
        EXPECT_EQ(coluna(g.etiqueta.idLoteEntradaGerado.toDouble(), QString::fromUtf8(c.coluna)),
                  QString::fromUtf8(c.valor))
            << c.caso;
    }
}

// Without a validated box the step does nothing: no row is inserted and the preset id 5.0 is left
// as it was.
TEST_F(RegistrarLote, NothingWithoutAValidatedBox) {
    TEtiqueta e = caixa();
    e.idLoteEntradaGerado = 5.0;
    GeradorRegistro g(e);
    g.validouEtq = false;
    g.RegistrarLoteEntrada();
    EXPECT_EQ(g.etiqueta.idLoteEntradaGerado, rtl::Variant(5.0));
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(*) FROM ZEPRA_PCP.LOTE_ENTRADA")), QStringLiteral("0"));
}

TEST_F(RegistrarLote, ReprocessingCancelsTheOlderBoxAndBooksItOut) {
    // The older box of product 902 (material's warehouse 10) and one with a warehouse of its own (20).
    sql(QStringLiteral(
        "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, DATA_PRODUCAO, PESO,"
        " TIPO_MOVIMENTO, ESPECIE_MOVIMENTO, REPROCESSAMENTO, CANCELADO)"
        " VALUES (11, 'CX-ANTIGA', 902, TO_DATE('01/12/2026', 'DD/MM/YYYY'), 20.5, 3, 'PRD', 0, 0);\n"
        "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, DATA_PRODUCAO, PESO,"
        " TIPO_MOVIMENTO, ESPECIE_MOVIMENTO, CODIGO_ALMOXARIFADO)"
        " VALUES (12, 'CX-OUTRA', 903, TO_DATE('02/12/2026', 'DD/MM/YYYY'), 7, 4, 'REP', 20);\n"));
    // The expected movement row reads: old id, product, warehouse, box, date, weight, the old id
    // again as ID_LOTE_ORIGEM, movement type and species, "S" for ENTRADA_SAIDA and quantity 0.
    // The six trailing empty fields follow after that.
    const struct {
        double anterior;
        const char* conta;
    } casos[] = {
        {11, "11|902|10|CX-ANTIGA|2026-12-01 00:00:00|20.5|11|3|PRD|S|0"},
        {12, "12|903|20|CX-OUTRA|2026-12-02 00:00:00|7|12|4|REP|S|0"},
    };
    // Both cases run on the same database, so the second sees the first's new entry. This is why
    // two movement rows exist at the end.
    for (const auto& c : casos) {
        TEtiqueta e = caixa();
        e.reprocessamento = 1;
        e.idLoteAnteriorRep = c.anterior;
        GeradorRegistro g(e);
        g.RegistrarLoteEntrada();
        // The new entry is stored with REPROCESSAMENTO 1, CANCELADO NULL and the older box's id,
        // while the older box itself becomes 1|1. Box 12 started with both columns NULL and
        // reaches 1|1 just the same.
        const QString id = QString::number(g.etiqueta.idLoteEntradaGerado.toDouble(), 'f', 0);
        EXPECT_EQ(linhas(QStringLiteral("SELECT REPROCESSAMENTO, CANCELADO, ID_LOTE_ANTERIOR FROM ZEPRA_PCP.LOTE_ENTRADA"
                                        " WHERE ID_LOTE_ENTRADA = ") + id),
                  QStringLiteral("1||%1").arg(c.anterior));
        EXPECT_EQ(linhas(QStringLiteral("SELECT REPROCESSAMENTO, CANCELADO FROM ZEPRA_PCP.LOTE_ENTRADA"
                                        " WHERE ID_LOTE_ENTRADA = %1").arg(c.anterior)),
                  QStringLiteral("1|1"));
        EXPECT_EQ(linhas(QStringLiteral(
                      "SELECT ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO, CODIGO_ALMOXARIFADO, NUMERO_CAIXA, DATA_PRODUCAO, PESO,"
                      " ID_LOTE_ORIGEM, TIPO_MOVIMENTO, ESPECIE_MOVIMENTO, ENTRADA_SAIDA, QUANTIDADE,"
                      " ID_NOTA_SAIDA, ID_ITEM_NOTA_SAIDA, ID_NOTA_ENTRADA, ID_ITEM_NOTA_ENTRADA, ID_ORDEM_VENDA, OBSERVACAO"
                      " FROM ZEPRA_PCP.CONTA_CORRENTE_LOTE WHERE ID_LOTE_ENTRADA = %1")
                          .arg(c.anterior)),
                  QString::fromUtf8(c.conta) + QStringLiteral("||||||"));
    }
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(*) FROM ZEPRA_PCP.CONTA_CORRENTE_LOTE")), QStringLiteral("2"));
}

// An older id that matches no entry is not an error. The new row still records 4242, box 11 keeps
// its NULLs, and no movement row is written.
TEST_F(RegistrarLote, ReprocessingOfAnUnknownBoxOnlyInsertsTheNewOne) {
    sql(QStringLiteral("INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO)"
                       " VALUES (11, 'CX-ANTIGA', 902);\n"));
    TEtiqueta e = caixa();
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = 4242.0;
    GeradorRegistro g(e);
    g.RegistrarLoteEntrada();
    EXPECT_TRUE(g.motivos.isEmpty());
    EXPECT_EQ(linhas(QStringLiteral("SELECT ID_LOTE_ANTERIOR, REPROCESSAMENTO FROM ZEPRA_PCP.LOTE_ENTRADA"
                                    " ORDER BY ID_LOTE_ENTRADA")),
              QStringLiteral("|;4242|1"));
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(*) FROM ZEPRA_PCP.CONTA_CORRENTE_LOTE")), QStringLiteral("0"));
}

// Rows 1 and 2 share barcode "A" and must both receive the new id. Row 3, barcode "B", stays NULL.
TEST_F(RegistrarLote, InternalLabelsAreTiedToTheNewBoxAndTheQueryReopened) {
    sql(QStringLiteral("INSERT INTO ZEPRA_PCP.ETIQUETA_INTERNA (ID_ETIQUETA_INTERNA, CODIGO_BARRA) VALUES (1, 'A');\n"
                       "INSERT INTO ZEPRA_PCP.ETIQUETA_INTERNA (ID_ETIQUETA_INTERNA, CODIGO_BARRA) VALUES (2, 'A');\n"
                       "INSERT INTO ZEPRA_PCP.ETIQUETA_INTERNA (ID_ETIQUETA_INTERNA, CODIGO_BARRA) VALUES (3, 'B');\n"));
    db::Query interna;
    interna.setSql({QStringLiteral("SELECT ID_ETIQUETA_INTERNA ID, ID_LOTE_ENTRADA FROM ZEPRA_PCP.ETIQUETA_INTERNA"
                                   " WHERE CODIGO_BARRA = :CODIGO_BARRA ORDER BY 1")});
    interna.paramByName(QStringLiteral("CODIGO_BARRA")).setAsString(QStringLiteral("A"));
    interna.open();
    interna.last();  // the step starts from the first row wherever the caller stands

    TEtiqueta e = caixa();
    e.Q_EtiquetaInterna = &interna;
    GeradorRegistro g(e);
    g.RegistrarLoteEntrada();
    const QString id = QString::number(g.etiqueta.idLoteEntradaGerado.toDouble(), 'f', 0);
    EXPECT_EQ(linhas(QStringLiteral("SELECT ID_ETIQUETA_INTERNA, ID_LOTE_ENTRADA FROM ZEPRA_PCP.ETIQUETA_INTERNA ORDER BY 1")),
              QStringLiteral("1|%1;2|%1;3|").arg(id));
    // reopened: the caller's query shows the new ids from its first row
    ASSERT_TRUE(interna.active());
    // After the reopen the query stands on its first row, not on the last row the caller left it
    // at.
    EXPECT_EQ(interna.recNo(), 0);
    // The reopened query already shows the id written by the update.
    EXPECT_EQ(interna.fieldByName(QStringLiteral("ID_LOTE_ENTRADA")).asString(), id);
}

// A null pointer, a closed query and an open but empty query each lead to no update of the
// internal labels.
TEST_F(RegistrarLote, InternalLabelsUntouchedWithoutAnOpenQuery) {
    sql(QStringLiteral("INSERT INTO ZEPRA_PCP.ETIQUETA_INTERNA (ID_ETIQUETA_INTERNA, CODIGO_BARRA) VALUES (1, 'A');\n"));
    db::Query fechada;
    fechada.setSql({QStringLiteral("SELECT ID_ETIQUETA_INTERNA ID FROM ZEPRA_PCP.ETIQUETA_INTERNA")});
    db::Query vazia;
    vazia.setSql({QStringLiteral("SELECT ID_ETIQUETA_INTERNA ID FROM ZEPRA_PCP.ETIQUETA_INTERNA WHERE 1 = 0")});
    vazia.open();
    int aberturas = 0;
    // The hook is attached after the first open, so it counts only the reopen done by the step.
    vazia.afterOpen = [&](db::Query&) { ++aberturas; };

    // A fresh observer per case makes the update count belong to that case alone.
    for (db::Query* q : {static_cast<db::Query*>(nullptr), &fechada, &vazia}) {
        labels::testing::Observador obs;
        TEtiqueta e = caixa();
        e.Q_EtiquetaInterna = q;
        GeradorRegistro g(e);
        g.RegistrarLoteEntrada();
        EXPECT_EQ(obs.contar(QStringLiteral("update ZEPRA_PCP.ETIQUETA_INTERNA")), 0);
    }
    EXPECT_EQ(linhas(QStringLiteral("SELECT ID_LOTE_ENTRADA FROM ZEPRA_PCP.ETIQUETA_INTERNA")), QString());
    // A closed query is not opened by the step.
    EXPECT_FALSE(fechada.active());
    EXPECT_TRUE(vazia.active());
    EXPECT_EQ(aberturas, 1);  // the open and empty query was reopened
}

TEST_F(RegistrarLote, AutomaticProductionRowForTheLineController) {
    TEtiqueta e = caixa();
    e.geraProducaoAutomatica = true;
    e.PreEtiquetaID = 321;
    e.PreEtiquetaQtdePecas = 5;
    e.PreEtiquetasLeitura = QStringLiteral("ABC");
    GeradorRegistro g(e);
    g.RegistrarLoteEntrada();
    ASSERT_TRUE(g.motivos.isEmpty());
    const QString id = QString::number(g.etiqueta.idLoteEntradaGerado.toDouble(), 'f', 0);
    // The user of the session that ran the step is expected in USUARIO_CRIACAO.
    const QString usuario = linhas(QStringLiteral("SELECT USER FROM DUAL"));
    EXPECT_EQ(linhas(QStringLiteral("SELECT ID_LINHA_PRODUCAO, ID_PRE_ETIQUETA, ID_LOTE_ENTRADA, DATA_PRODUCAO,"
                                    " USUARIO_CRIACAO, STRING_PLC, MENSAGEM_ERRO, ID_TABELA_PCP, ORIGEM_AUTOMATICA,"
                                    " TRUNC(DATA_CRIACAO) - TRUNC(SYSDATE)"
                                    " FROM ZEPRA_PCP.PRODUCAO_AUTOMATICA")),
              QStringLiteral("12|321|%1|2026-12-10 18:00:00|%2|ABC%05%12345g|Gerado Lote Entrada (Saída de Produção)|7001|0|0")
                  .arg(id, usuario));

    // A second box of the same job reports the same readings; the ids come from the sequence.
    g.RegistrarLoteEntrada();
    // The readings are not consumed by the first call, so the second row repeats the same PLC
    // text.
    EXPECT_EQ(g.etiqueta.PreEtiquetasLeitura, QStringLiteral("ABC"));
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(DISTINCT ID_PRODUCAO_AUTOMATICA), COUNT(DISTINCT ID_LOTE_ENTRADA),"
                                    " MIN(STRING_PLC), MAX(STRING_PLC) FROM ZEPRA_PCP.PRODUCAO_AUTOMATICA")),
              QStringLiteral("2|2|ABC%05%12345g|ABC%05%12345g"));
}

// With geraProducaoAutomatica left unset, no automatic-production row is written.
TEST_F(RegistrarLote, NoAutomaticProductionUnlessAsked) {
    GeradorRegistro g(caixa());
    g.RegistrarLoteEntrada();
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(*) FROM ZEPRA_PCP.PRODUCAO_AUTOMATICA")), QStringLiteral("0"));
}

// A failing registration: the operator sees the error, the box is cancelled with "05-" and the job
// ends silently.
TEST_F(RegistrarLote, FailureShowsTheErrorCancelsWith05AndAborts) {
    // The first case fails on the Null packaging type before anything is inserted. The other two
    // are rejected by the database with the given errors after the entry row was written.
    const struct {
        const char* caso;
        std::function<void(TEtiqueta&)> ajustar;
        const char* erro;
        bool gravouCaixa;  // the entry was inserted before the failure (and must be cancelled)
    } casos[] = {
        {"embalagem Null", [](TEtiqueta& e) { e.tipoEmbalagem = rtl::Variant::null(); },
         "Could not convert variant of type (Null) into type (Double)", false},
        {"produção automática recusada",
         [](TEtiqueta& e) {
             e.geraProducaoAutomatica = true;
             e.idLinhaProducao = 666;
         },
         "ORA-20001: Linha 666 parada", true},
        {"conta do lote recusada",
         [](TEtiqueta& e) {
             e.reprocessamento = 1;
             e.idLoteAnteriorRep = 13.0;
         },
         "ORA-20003: Caixa bloqueada", true},
    };
    for (const auto& c : casos) {
        // Each case starts from cleared tables plus the blocked box 13, so cancellation rows from
        // one case cannot leak into the next.
        labels::testing::limparRegistros();
        sql(QStringLiteral("INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO,"
                           " REPROCESSAMENTO, CANCELADO) VALUES (13, 'CX-BLOQUEADA', 902, 0, 0);\n"));
        TEtiqueta e = caixa();
        c.ajustar(e);
        GeradorRegistro g(e);
        // The failure ends in an EAbort rather than the original exception, so the job stops
        // without a second error report.
        EXPECT_THROW(g.RegistrarLoteEntrada(), rtl::EAbort) << c.caso;
        // The operator sees the fixed prefix, with its trailing carriage return, followed by the
        // raw error text.
        const QString mensagem = kFalha + QString::fromUtf8(c.erro);
        EXPECT_EQ(g.mensagens, (QList<MensagemVista>{{mensagem, 12, true}})) << c.caso;
        EXPECT_EQ(g.motivos, QStringList{QStringLiteral("05-") + mensagem}) << c.caso;
        // One message had already been shown when the cancellation ran.
        EXPECT_EQ(g.mensagensAoCancelar, QList<qsizetype>{1}) << c.caso;  // shown before the cancellation
        // the entry is gone; a deleted entry is recorded with the reason, carriage return included
        EXPECT_EQ(linhas(QStringLiteral("SELECT ID_LOTE_ENTRADA, REPROCESSAMENTO, CANCELADO FROM ZEPRA_PCP.LOTE_ENTRADA")),
                  QStringLiteral("13|0|0"))
            << c.caso;
        // The id drawn before the failure is still on the box and is the one the cancellation row
        // must carry.
        const QString id = QString::number(g.etiqueta.idLoteEntradaGerado.toDouble(), 'f', 0);
        // A cancellation row exists only when the entry had been inserted, and its reason is "05-"
        // plus the full message.
        EXPECT_EQ(linhas(QStringLiteral("SELECT ID_LOTE_ENTRADA, MOTIVO FROM ZEPRA_PCP.LOTE_ENTRADA_CANCELADO")),
                  c.gravouCaixa ? id + u'|' + QStringLiteral("05-") + mensagem : QString())
            << c.caso;
    }
}

// Every statement of the step, in order, goes to the job's connection; only the new id comes from
// the library's (the common sequence routine), and the caller's internal-label query is reopened on
// its own.
TEST_F(RegistrarLote, StatementsRunOnTheJobsDatabaseName) {
    labels::testing::ConexaoLinha conexao;
    sql(QStringLiteral("INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO)"
                       " VALUES (11, 'CX-ANTIGA', 902);\n"
                       "INSERT INTO ZEPRA_PCP.ETIQUETA_INTERNA (ID_ETIQUETA_INTERNA, CODIGO_BARRA) VALUES (1, 'A');\n"));
    db::Query interna;
    interna.setSql({QStringLiteral("SELECT ID_ETIQUETA_INTERNA ID FROM ZEPRA_PCP.ETIQUETA_INTERNA")});
    interna.open();
    TEtiqueta e = caixa();
    e.dataBaseName = QStringLiteral("Banco_Linha");
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = 11.0;
    e.Q_EtiquetaInterna = &interna;
    e.geraProducaoAutomatica = true;
    // The observer starts after the setup statements and the first open of the query. The
    // Data_Base select in the list below is therefore the step's reopen.
    labels::testing::ObservadorConexao obs;
    GeradorRegistro g(e);
    g.RegistrarLoteEntrada();
    ASSERT_TRUE(g.motivos.isEmpty());

    QStringList vistos;
    // Only the first trimmed line of each statement is kept, prefixed with the connection it ran
    // on. Blocks and inserts are then recognised by their opening words.
    for (const auto& [banco, texto] : obs.enviados) vistos << banco + u'|' + texto.section(u'\n', 0, 0).trimmed();
    // The order is fixed: the id is drawn first, then the entry is inserted and the two blocks
    // run. The internal-label query is reopened next, and the automatic-production id and row come
    // last.
    EXPECT_EQ(vistos, (QStringList{
                          QStringLiteral("Data_Base|SELECT zepra_pcp.sq_lote_entrada.NEXTVAL SEQUENCIAL FROM DUAL"),
                          QStringLiteral("Banco_Linha|insert /*PRG #8214*/ into zepra_pcp.lote_entrada"),
                          QStringLiteral("Banco_Linha|declare /*PRG #8214*/"),
                          QStringLiteral("Banco_Linha|begin /*PRG #8214*/"),
                          QStringLiteral("Data_Base|SELECT ID_ETIQUETA_INTERNA ID FROM ZEPRA_PCP.ETIQUETA_INTERNA"),
                          QStringLiteral("Banco_Linha|select zepra_pcp.sq_producao_automatica.nextval "
                                         "id_producao_automatica from dual"),
                          QStringLiteral("Banco_Linha|insert /*PRG #8214*/ into zepra_pcp.producao_automatica"),
                      }));
    // the automatic-production row carries the value drawn from its own sequence
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(*) FROM ZEPRA_PCP.PRODUCAO_AUTOMATICA"
                                    " WHERE ID_PRODUCAO_AUTOMATICA = ZEPRA_PCP.SQ_PRODUCAO_AUTOMATICA.CURRVAL")),
              QStringLiteral("1"));
}

// When the id cannot be drawn, the cancellation must not reach a box registered before.
TEST_F(RegistrarLote, FailureBeforeTheIdLeavesEarlierBoxesAlone) {
    // Dropping the sequence makes drawing the new id fail before any insert.
    sql(QStringLiteral("INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA) VALUES (31, 'CX-IMPRESSA');\n"
                       "DROP SEQUENCE ZEPRA_PCP.SQ_LOTE_ENTRADA;\n"));
    TEtiqueta e = caixa();
    // The box still carries the id of box 31. The cancellation must not act on that stale id.
    e.idLoteEntradaGerado = 31.0;
    GeradorRegistro g(e);
    EXPECT_THROW(g.RegistrarLoteEntrada(), rtl::EAbort);
    // The sequence is recreated at once so the steps that follow can draw ids again.
    sql(QStringLiteral("CREATE SEQUENCE ZEPRA_PCP.SQ_LOTE_ENTRADA START WITH 200000 INCREMENT BY 1;\n"));
    // The operator sees the sequence routine's own error text after the fixed prefix.
    const QString mensagem = kFalha + QStringLiteral("Sequence zepra_pcp.sq_lote_entrada não existe!");
    EXPECT_EQ(g.mensagens, (QList<MensagemVista>{{mensagem, 12, true}}));
    EXPECT_EQ(g.motivos, QStringList{QStringLiteral("05-") + mensagem});
    // Box 31 survives, and no cancellation row is written, because no new entry existed to cancel.
    EXPECT_EQ(linhas(QStringLiteral("SELECT NUMERO_CAIXA FROM ZEPRA_PCP.LOTE_ENTRADA")), QStringLiteral("CX-IMPRESSA"));
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(*) FROM ZEPRA_PCP.LOTE_ENTRADA_CANCELADO")), QStringLiteral("0"));
}

}  // namespace
