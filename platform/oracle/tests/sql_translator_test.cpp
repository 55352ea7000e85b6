// The translator on the system's own statements, run against a real SQLite database.
#include "sql_test_support.h"

#include "platform/oracle/sql/oracle_format.h"

#include <gtest/gtest.h>

using namespace oracle;
using namespace oracle::sql;
using oracle::sql::testing::SqlTestDb;

namespace {

const char* const kSchema[] = {
    "CREATE TABLE ZEPRA.ZEPRA_SESSION (NAME VARCHAR2(100), N_VALUE NUMBER, S_VALUE VARCHAR2(200))",
    "CREATE TABLE zepra_fis.empresa (codigo_empresa NUMBER(6) NOT NULL PRIMARY KEY, razao_social VARCHAR2(80 BYTE))",
    "CREATE TABLE ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO (ID NUMBER, TEXTO VARCHAR2(200))",
    "CREATE TABLE ZEPRA_MAT.MATERIAL (CODIGO_MATERIAL NUMBER, NOME VARCHAR2(80))",
    "CREATE TABLE ZEPRA_MAT.FORNECEDOR (CODIGO_FORNECEDOR NUMBER, RAZAO_SOCIAL VARCHAR2(80))",
    "CREATE TABLE ZEPRA_MAT.NOTA_ENTRADA (SEQUENCIAL_NOTA_ENTRADA NUMBER, NOTA_ENTRADA NUMBER, ESPECIE VARCHAR2(5),"
    " SERIE VARCHAR2(5), CODIGO_FORNECEDOR NUMBER, CODIGO_EMPRESA NUMBER, DATA_ENTRADA DATE)",
    "CREATE TABLE ZEPRA_MAT.ITEM_ENTRADA (SEQUENCIAL_NOTA_ENTRADA NUMBER, CODIGO_MATERIAL NUMBER, QUANTIDADE NUMBER(12,3))",
    "CREATE TABLE ZEPRA_MAT.PARAMETRO_MATERIAIS (CODIGO_EMPRESA NUMBER, ID_LAYOUT_ETQ_MATERIAL NUMBER,"
    " PORTA_IMPRESSAO_ETIQUETAS VARCHAR2(100))",
    "CREATE TABLE ZEPRA_MAT.IMPRESSORA (ID_IMPRESSORA NUMBER, NOME VARCHAR2(60), PORTA VARCHAR2(100), COMANDO_LOTE VARCHAR2(200))",
    "CREATE TABLE ZEPRA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP NUMBER, DESCRICAO VARCHAR2(60), PREFIXO VARCHAR2(10),"
    " EXTENSAO VARCHAR2(10), TIPO VARCHAR2(1), ID_IDIOMA NUMBER, SQL CLOB, ATIVO NUMBER(1), NOVO_LAYOUT NUMBER(1),"
    " LAYOUT_ETIQUETA CLOB, LAYOUT_ETIQUETA_300DPI CLOB, LAYOUT_ETIQUETA_600DPI CLOB, DATA_UTILIZACAO DATE)",
    "CREATE TABLE ZEPRA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO NUMBER, ID_LAYOUT_EXP NUMBER, ORDEM NUMBER,"
    " NOME VARCHAR2(40), REGISTRO VARCHAR2(1), FIXO VARCHAR2(1))",
    "CREATE TABLE ZEPRA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO NUMBER, ID_LAYOUT_EXP_REGISTRO NUMBER, ORDEM NUMBER,"
    " TIPO VARCHAR2(1), FORMATO VARCHAR2(40), TAMANHO NUMBER, CONTEUDO VARCHAR2(200), NOME VARCHAR2(40),"
    " ELIMINA_ESPACO_VAZIO NUMBER(1))",
    "CREATE TABLE ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO NUMBER, CODIGO_PRODUTO VARCHAR2(20), DESCRICAO VARCHAR2(80),"
    " CODIGO_UNIDADE_MEDIDA VARCHAR2(5), CODIGO_ALMOXARIFADO NUMBER, DIAS_FUTUROS_ESTOQUE NUMBER)",
    "CREATE TABLE ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA NUMBER, NUMERO_CAIXA VARCHAR2(30), SEGUNDA_VIA NUMBER(1),"
    " IMPRIMIU NUMBER(1), USUARIO_SEGUNDA_VIA VARCHAR2(30), PESO NUMBER(12,3), ID_TABELA_PCP NUMBER,"
    " ID_ITEM_TABELA_PCP NUMBER, SEQUENCIAL_PRODUTO NUMBER, DATA_PRODUCAO DATE, REPROCESSAMENTO NUMBER(1),"
    " CANCELADO NUMBER(1))",
    "CREATE TABLE ZEPRA_PCP.SEGUNDA_VIA (ID_LOTE_ENTRADA NUMBER, ID_MOTIVO_SEGUNDA_VIA NUMBER, ESTACAO VARCHAR2(60))",
    "CREATE TABLE ZEPRA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP NUMBER, ID_TABELA_PCP NUMBER, SEQUENCIAL_PRODUTO NUMBER,"
    " SITUACAO VARCHAR2(1), QUANTIDADE_PRODUZIDA NUMBER, QUANTIDADE_PRODUZIR NUMBER, TOLERANCIA NUMBER)",
    "CREATE TABLE ZEPRA_PCP.CONTA_CORRENTE_LOTE (ID_CONTA_CORRENTE_LOTE NUMBER, ID_LOTE_ENTRADA NUMBER, DATA_CRIACAO DATE)",
    "CREATE TABLE ZEPRA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA NUMBER, ID_LOTE_ENTRADA NUMBER)",
    "CREATE TABLE ZEPRA_PCP.LOTE_ENTRADA_LOTE_ABATE (ID_LOTE_ENTRADA_LOTE_ABATE NUMBER, ID_LOTE_ENTRADA NUMBER,"
    " ID_LOTE_ABATE NUMBER, QUANTIDADE_PECA NUMBER)",
    "CREATE TABLE ZEPRA_PCP.PARAMETRO_BALANCA (CODIGO_EMPRESA NUMBER, ESTACAO VARCHAR2(60), RESOLUCAO_IMPRESSORA_ZEBRA NUMBER)",
    "CREATE INDEX ZEPRA_PCP.IX_LOTE_ENTRADA_CAIXA ON ZEPRA_PCP.LOTE_ENTRADA (NUMERO_CAIXA)",
};

const char* const kData[] = {
    "INSERT INTO ZEPRA.ZEPRA_SESSION (NAME, N_VALUE, S_VALUE) VALUES ('*BDE*USER', 2, 'joao')",
    "INSERT INTO ZEPRA.ZEPRA_SESSION (NAME, N_VALUE, S_VALUE) VALUES ('*BDE*SERVER', 1, 'zepra')",
    "INSERT INTO ZEPRA.ZEPRA_SESSION (NAME, N_VALUE, S_VALUE) VALUES ('OTHER', 0, 'x')",
    "INSERT INTO ZEPRA_FIS.EMPRESA VALUES (1, 'Frigorífico Central')",
    "INSERT INTO ZEPRA_FIS.EMPRESA VALUES (2, 'Filial Sul')",
    "INSERT INTO ZEPRA_MAT.MATERIAL VALUES (10, 'Caixa papelão')",
    "INSERT INTO ZEPRA_MAT.MATERIAL VALUES (11, 'Fita adesiva')",
    "INSERT INTO ZEPRA_MAT.FORNECEDOR VALUES (5, 'Embalagens SA')",
    "INSERT INTO ZEPRA_MAT.NOTA_ENTRADA VALUES (100, 555, 'NF', '1', 5, 1, TO_DATE('05/12/2026', 'DD/MM/YYYY'))",
    "INSERT INTO ZEPRA_MAT.NOTA_ENTRADA VALUES (101, 556, 'NF', '1', 5, 1, '20/12/2026')",
    "INSERT INTO ZEPRA_MAT.ITEM_ENTRADA VALUES (100, 10, 2.7)",
    "INSERT INTO ZEPRA_MAT.ITEM_ENTRADA VALUES (100, 11, 3)",
    "INSERT INTO ZEPRA_MAT.ITEM_ENTRADA VALUES (101, 10, 4.2)",
    "INSERT INTO ZEPRA_MAT.PARAMETRO_MATERIAIS VALUES (1, 7, 'LPT1')",
    "INSERT INTO ZEPRA_MAT.IMPRESSORA VALUES (3, 'Zebra 1', '/dev/usb/lp0', 'lpr -P zebra')",
    "INSERT INTO ZEPRA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, TIPO, SQL, ATIVO, NOVO_LAYOUT) "
    "VALUES (7, 'Etiqueta material', 'T', 'SELECT 1 X FROM DUAL', 1, NULL)",
    "INSERT INTO ZEPRA_VEN.LAYOUT_EXP_REGISTRO VALUES (70, 7, 1, 'R1', 'S', 'S')",
    "INSERT INTO ZEPRA_VEN.LAYOUT_EXP_CAMPO VALUES (700, 70, 2, 'V', '999G990D00', 12, 'PESO', 'peso', 0)",
    "INSERT INTO ZEPRA_VEN.LAYOUT_EXP_CAMPO VALUES (701, 70, 1, 'C', NULL, 5, 'AB''C', 'fixo', 0)",
    "INSERT INTO ZEPRA_VEN.PRODUTO VALUES (900, 'P-1', 'Picanha', 'KG', 1, 3)",
    "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, IMPRIMIU, PESO, ID_TABELA_PCP, ID_ITEM_TABELA_PCP,"
    " SEQUENCIAL_PRODUTO) VALUES (1, 'CX-1', 1, 20.5, 50, 60, 900)",
    "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, IMPRIMIU, PESO, ID_TABELA_PCP, ID_ITEM_TABELA_PCP,"
    " SEQUENCIAL_PRODUTO) VALUES (2, 'CX-2', 0, 10, 50, 60, 900)",
    "INSERT INTO ZEPRA_PCP.ITEM_TABELA_PCP VALUES (60, 50, 900, 'A', 2, 10, 10)",
    "INSERT INTO ZEPRA_PCP.ITEM_PRATELEIRA VALUES (1, 1)",
    "INSERT INTO ZEPRA_PCP.PARAMETRO_BALANCA VALUES (1, 'EST01', 300)",
};

class SqlTranslator : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* s : kSchema) db.exec(s);
        for (const char* s : kData) db.exec(s);
        db.sequences["ZEPRA_PCP.SQ_PRODUCAO_AUTOMATICA"] = 0;
        db.sequences["ZEPRA_PCP.SQ_LOTE_ENTRADA"] = 41;
        db.functions["ZEPRA.PKG_ZEPRA.GET_EMPRESA"] = {ColumnKind::Float, [](const std::vector<Value>&) { return Value(1); }};
        db.functions["ZEPRA.PKG_ERRO.MENSAGEM_ERRO"] = {
            ColumnKind::String, [](const std::vector<Value>& a) { return Value("Erro: " + a.at(0).asText()); }};
        db.functions["ZEPRA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_TABELA_PCP"] = {
            ColumnKind::String, [](const std::vector<Value>& a) {
                return Value(a.at(0).asReal() == 50 ? "Iniciada em produção normal ativa desde ontem" : "Parada");
            }};
    }
    SqlTestDb db;
};

// Statements of the system as they are written, with their binds (by first appearance) and rows.
struct StatementCase {
    const char* name;
    const char* sql;
    std::vector<Value> binds;
    std::vector<std::string> rows;
};

TEST_F(SqlTranslator, RunsTheSystemsStatements) {
    const StatementCase cases[] = {
        {"session rows", "select * from zepra.zepra_session where name like '*BDE*%' order by n_value", {},
         {"*BDE*SERVER|1|zepra", "*BDE*USER|2|joao"}},
        {"company", "select ZEPRA.PKG_ZEPRA.Get_Empresa EMPRESA from dual", {}, {"1"}},
        {"company name", "select RAZAO_SOCIAL NOME from ZEPRA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa", {Value(2.0)},
         {"Filial Sul"}},
        {"key lookup", "SELECT razao_social FROM zepra_fis.empresa WHERE codigo_empresa = :1", {Value("1")},
         {"Frigorífico Central"}},
        {"error text", "select zepra.pkg_erro.mensagem_erro(:1) mensagem from dual", {Value("ORA-1")}, {"Erro: ORA-1"}},
        {"sequence", "SELECT zepra_pcp.sq_lote_entrada.NEXTVAL SEQUENCIAL FROM DUAL", {}, {"42"}},
        {"printers",
         "select /*PRG#7786*/ 0 id_impressora, 'Nenhuma' nome, porta_impressao_etiquetas porta, null comando_lote "
         "FROM zepra_mat.parametro_materiais WHERE codigo_empresa = zepra.pkg_zepra.get_empresa\n"
         "union all\n"
         "select id_impressora, nome, porta, comando_lote from zepra_mat.impressora",
         {},
         {"0|Nenhuma|LPT1|<null>", "3|Zebra 1|/dev/usb/lp0|lpr -P zebra"}},
        {"company exists", "SELECT /*PRG#7786*/ 1 FROM ZEPRA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA",
         {Value("2")}, {"1"}},
        {"layout of company",
         "SELECT /*PRG#7786*/ L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO, L.SQL, L.ATIVO, L.NOVO_LAYOUT\n"
         "  FROM ZEPRA_MAT.PARAMETRO_MATERIAIS P, ZEPRA_VEN.LAYOUT_EXP L\n"
         " WHERE P.ID_LAYOUT_ETQ_MATERIAL = L.ID_LAYOUT_EXP\n   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA",
         {Value("1")},
         {"7|Etiqueta material|<null>|<null>|T|SELECT 1 X FROM DUAL|1|<null>"}},
        {"materials by date",
         "SELECT /*PRG#7786*/ M.CODIGO_MATERIAL, SUM(TRUNC(I.QUANTIDADE)) QUANTIDADE, SUM(SUM(TRUNC(I.QUANTIDADE))) OVER() "
         "TOTAL_QUANTIDADE FROM ZEPRA_MAT.NOTA_ENTRADA N, ZEPRA_MAT.ITEM_ENTRADA I, ZEPRA_MAT.MATERIAL M WHERE "
         "I.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA_ENTRADA AND M.CODIGO_MATERIAL = I.CODIGO_MATERIAL\n"
         "AND N.CODIGO_EMPRESA = :CODIGO_EMPRESA\nAND N.DATA_ENTRADA BETWEEN :DATA_INICIAL AND :DATA_FINAL\n"
         "GROUP BY M.CODIGO_MATERIAL ORDER BY 1",
         {Value(1), Value::date(dayNumber(2026, 12, 1)), Value::date(dayNumber(2026, 12, 31))},
         {"10|6|9", "11|3|9"}},
        {"materials of invoice with text dates",
         "SELECT /*PRG#7786*/ N.NOTA_ENTRADA \"Nota Entrada\", N.ESPECIE \"Espécie\", F.RAZAO_SOCIAL \"Razão Social\", "
         "N.SEQUENCIAL_NOTA_ENTRADA \"Chave\" FROM ZEPRA_MAT.NOTA_ENTRADA N, ZEPRA_MAT.FORNECEDOR F WHERE "
         "N.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR AND N.DATA_ENTRADA BETWEEN '01/12/2026' AND '15/12/2026'   AND "
         "N.CODIGO_EMPRESA = 1",
         {},
         {"555|NF|Embalagens SA|100"}},
        {"invoice count",
         "SELECT N.SEQUENCIAL_NOTA_ENTRADA, N.NOTA_ENTRADA, F.RAZAO_SOCIAL, COUNT(1) OVER() NOTAS FROM "
         "ZEPRA_MAT.NOTA_ENTRADA N, ZEPRA_MAT.FORNECEDOR F WHERE N.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR AND "
         "N.CODIGO_EMPRESA = :CODIGO_EMPRESA AND N.NOTA_ENTRADA = :NOTA_ENTRADA AND EXISTS (SELECT 1 FROM "
         "ZEPRA_MAT.ITEM_ENTRADA I WHERE I.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA_ENTRADA)",
         {Value("1"), Value("556")},
         {"101|556|Embalagens SA|1"}},
        {"lookup wrapper",
         "SELECT * FROM (\nSELECT /*PRG#7786*/ CODIGO_EMPRESA \"Código\", RAZAO_SOCIAL \"Razão Social\" FROM "
         "ZEPRA_FIS.EMPRESA\n)\n/* Clausula WHERE */\nWHERE Upper(\"Razão Social\") LIKE '%SUL%'\n"
         "/* Clausula ORDER BY */\nORDER BY \"Código\"",
         {},
         {"2|Filial Sul"}},
        {"multi-select wrapper",
         "SELECT T.*  FROM (\nSELECT 0 SEL, CODIGO_EMPRESA, RAZAO_SOCIAL, 1 ATIVO FROM ZEPRA_FIS.EMPRESA\n) T \n"
         "/* Clausula WHERE */\n/* Clausula ORDER BY */",
         {},
         {"0|1|Frigorífico Central|1", "0|2|Filial Sul|1"}},
        {"field list",
         "SELECT /*PRG #8214*/ r.ordem ordem_registro, l.ID_LAYOUT_EXP_CAMPO, l.ID_LAYOUT_EXP_REGISTRO, l.ORDEM, l.TIPO, "
         "l.FORMATO, l.TAMANHO, l.CONTEUDO, l.NOME, l.ELIMINA_ESPACO_VAZIO, r.FIXO FROM ZEPRA_VEN.LAYOUT_EXP_CAMPO l, "
         "zepra_ven.layout_exp_registro r WHERE l.id_layout_exp_registro = r.id_layout_exp_registro and r.id_layout_exp "
         "= :id_layout_exp ORDER BY r.ordem, l.ordem",
         {Value(7.0)},
         {"1|701|70|1|C|<null>|5|AB'C|fixo|0|S", "1|700|70|2|V|999G990D00|12|PESO|peso|0|S"}},
        {"line query",
         "SELECT  RPAD('AB''C', 5) AS X1, \r RPAD(TRIM(TO_CHAR(\"PESO\", '999G990D00', 'NLS_NUMERIC_CHARACTERS='',.''')), "
         "12) AS X2, \r RPAD(TO_CHAR(\"DATA\" , 'DD/MM/YYYY HH24:MI'), 16) AS X3   FROM (SELECT 1234.5 PESO, "
         "TO_DATE('03/02/2026 07:08', 'DD/MM/YYYY HH24:MI') DATA FROM DUAL)",
         {},
         {"AB'C |1.234,50    |03/02/2026 07:08"}},
        {"empty line query", "SELECT NULL LINHA FROM (SELECT 1 X FROM DUAL UNION ALL SELECT 2 FROM DUAL)", {},
         {"<null>", "<null>"}},
        {"zebra resolution",
         " select B.RESOLUCAO_IMPRESSORA_ZEBRA \n   from zepra_pcp.parametro_balanca b \n  where b.codigo_empresa = "
         ":codigo_empresa \n    and b.estacao = :estacao ",
         {Value(1.0), Value("EST01")},
         {"300"}},
        {"template layout",
         "SELECT L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, L.LAYOUT_ETIQUETA_600dpi \n  FROM ZEPRA_VEN.LAYOUT_EXP L "
         "\n WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT_EXP \n   AND NVL(L.NOVO_LAYOUT, 0) = 0 ",
         {Value(7.0)},
         {"SELECT 1 X FROM DUAL|<null>|<null>|<null>"}},
        {"order situation",
         "select substr(zepra_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(:id_tabela_pcp),1,30) situacao from dual",
         {Value(50.0)},
         {"Iniciada em produção normal at"}},
        {"produced against plan",
         "select COUNT(1) quantidade, SUM(l.peso) peso, i.situacao, i.quantidade_produzir + ((i.quantidade_produzir * "
         "nvl(i.tolerancia,0))/100) quantidade_produzir from zepra_ven.produto p, zepra_pcp.lote_entrada l, "
         "zepra_pcp.item_tabela_pcp i where l.id_tabela_pcp = i.id_tabela_pcp and p.sequencial_produto = "
         "l.sequencial_produto and p.sequencial_produto = i.sequencial_produto and l.id_tabela_pcp = :id_tabela_pcp and "
         "p.codigo_produto = :codigo_produto and l.id_item_tabela_pcp = :id_item_tabela_pcp and i.id_item_tabela_pcp = "
         ":id_item_tabela_pcp group by i.situacao, i.quantidade_produzir, i.tolerancia",
         {Value(50.0), Value("P-1"), Value(60.0)},
         {"2|30.5|A|11"}},
        {"stock horizon",
         "select NVL(dias_futuros_estoque,0) dias_futuros_estoque from zepra_ven.produto pr where pr.codigo_produto = "
         ":codigo_produto",
         {Value("P-1")},
         {"3"}},
    };
    for (const StatementCase& c : cases) {
        try {
            EXPECT_EQ(db.rows(c.sql, c.binds), c.rows) << c.name << "\n" << db.translate(c.sql).sqliteSql;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

TEST_F(SqlTranslator, RunsTheSystemsChanges) {
    db.exec("delete zepra.zepra_session where name like '*BDE*%'");
    EXPECT_EQ(db.rows("select name from zepra.zepra_session"), std::vector<std::string>{"OTHER"});

    db.exec(" update /*PRG #8214*/ zepra_pcp.lote_entrada \n    set segunda_via = 1 \n  where numero_caixa = :numero_caixa ",
            {Value("CX-1")});
    db.exec(" INSERT INTO ZEPRA_PCP.SEGUNDA_VIA ( \n    ID_LOTE_ENTRADA, \n    ID_MOTIVO_SEGUNDA_VIA, \n    ESTACAO) \n VALUES ( "
            "\n    :ID_LOTE_ENTRADA,  \n    :ID_MOTIVO_SEGUNDA_VIA, \n    :ESTACAO )",
            {Value(1.0), Value(3.0), Value("EST01")});
    EXPECT_EQ(db.rows("SELECT L.SEGUNDA_VIA, S.ESTACAO FROM ZEPRA_PCP.LOTE_ENTRADA L JOIN ZEPRA_PCP.SEGUNDA_VIA S ON "
                      "S.ID_LOTE_ENTRADA = L.ID_LOTE_ENTRADA"),
              std::vector<std::string>{"1|EST01"});

    db.exec("update zepra_pcp.item_prateleira set id_lote_entrada = null where id_lote_entrada = :id_lote_entrada",
            {Value(1.0)});
    EXPECT_EQ(db.scalar("select count(*) from zepra_pcp.item_prateleira where id_lote_entrada is null"), "1");

    db.exec("UPDATE ZEPRA_PCP.LOTE_ENTRADA SET SEGUNDA_VIA = 1, USUARIO_SEGUNDA_VIA = TRIM(USER) WHERE NUMERO_CAIXA = "
            ":NUMERO_CAIXA AND NVL(IMPRIMIU,0) = 1",
            {Value("CX-1")});
    EXPECT_EQ(db.scalar("select usuario_segunda_via from zepra_pcp.lote_entrada where id_lote_entrada = 1"), "ZEPRA_USER");

    db.exec("update zepra_pcp.lote_entrada_lote_abate set quantidade_peca = quantidade_peca + :quantidade_peca where "
            "id_lote_entrada = :id_lote_entrada and id_lote_abate = :id_lote_abate",
            {Value(2.0), Value(1.0), Value(9.0)});
    db.exec("insert into zepra_pcp.conta_corrente_lote (id_conta_corrente_lote, id_lote_entrada, data_criacao) values "
            "(zepra_pcp.sq_lote_entrada.nextval, 1, sysdate)");
    db.exec("delete from zepra_pcp.conta_corrente_lote cc where cc.id_conta_corrente_lote = (select max(cc2.id_conta_corrente_lote) "
            "from zepra_pcp.conta_corrente_lote cc2 where cc2.id_lote_entrada = :id_lote_entrada and cc2.data_criacao "
            "BETWEEN trunc(SYSDATE) AND (trunc(SYSDATE)+0.99999))",
            {Value(1.0)});
    EXPECT_EQ(db.scalar("select count(*) from zepra_pcp.conta_corrente_lote"), "0");

}

}  // namespace
