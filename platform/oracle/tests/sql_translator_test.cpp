// The translator on the system's own statements, run against a real SQLite database.
#include "sql_test_support.h"

#include "platform/oracle/sql/oracle_format.h"
#include "platform/oracle/sqlite_error.h"

#include <gtest/gtest.h>

using namespace oracle;
using namespace oracle::sql;
using oracle::sql::testing::SqlTestDb;

namespace {

// Tests the Oracle-to-SQLite translator by running Oracle-dialect statements on a SqlTestDb and
// checking result rows, result column names and kinds, bind metadata, statement kinds and error
// codes and messages. The SqlTranslator fixture's SetUp runs every kSchema statement, then every
// kData row. It then sets sequence values and registers package functions, so each test starts
// from that state in its own db member. Most tests loop over a table of cases and report each
// failure with the case's name or SQL. Expected rows are strings with columns joined by '|' and
// NULL written as '<null>'.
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
    " CODIGO_UNIDADE_MEDIDA VARCHAR2(5), CODIGO_ALMOXARIFADO NUMBER, DIAS_FUTUROS_ESTOQUE NUMBER, TIPO_PECA VARCHAR2(5))",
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
    "CREATE TABLE ZEPRA_PEC.PESAGEM_DESOSSA (ID_ORDEM_PRODUCAO NUMBER, SEQUENCIAL_PRODUTO NUMBER, PESO NUMBER)",
    "CREATE TABLE ZEPRA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO NUMBER, ID_TABELA_PCP NUMBER)",
    "CREATE TABLE ZEPRA_PCP.PARAMETROS_PRODUTO_RETORNO (ID_PARAMETROS NUMBER, TIPO_PECA_RETORNO VARCHAR2(5),"
    " SEQUENCIAL_PRODUTO NUMBER)",
    "CREATE TABLE ZEPRA_PCP.PARAMETROS (ID_PARAMETROS NUMBER, CODIGO_EMPRESA NUMBER)",
    "CREATE TABLE ZEPRA_PCP.TABELA_PCP (ID_TABELA_PCP NUMBER, CODIGO_EMPRESA NUMBER)",
    "CREATE TABLE ZEPRA_PEC.ENTRADA_DESOSSA_RETORNO (ID_ORDEM_PRODUCAO NUMBER, PESO_RETORNO NUMBER)",
    "CREATE INDEX ZEPRA_PCP.IX_LOTE_ENTRADA_CAIXA ON ZEPRA_PCP.LOTE_ENTRADA (NUMERO_CAIXA)",
};

// Rows the expectations below depend on. Nota 101's DATA_ENTRADA is given as the text
// '20/12/2026', so the insert needs text converted in the session format DD/MM/YYYY, the format
// the date test restores. The doubled quote in 'AB''C' stores AB'C. The fractional ITEM_ENTRADA
// quantities 2.7 and 4.2 are what the TRUNC sums cut down. LOTE_ENTRADA_LOTE_ABATE and
// CONTA_CORRENTE_LOTE get no rows.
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
    "INSERT INTO ZEPRA_VEN.PRODUTO VALUES (900, 'P-1', 'Picanha', 'KG', 1, 3, 'R')",
    "INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA VALUES (1, 900, 60)",
    "INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA VALUES (1, 900, 40)",
    "INSERT INTO ZEPRA_PEC.PESAGEM_DESOSSA VALUES (2, 900, 50)",
    "INSERT INTO ZEPRA_PCP.ORDEM_PRODUCAO VALUES (1, 50)",
    "INSERT INTO ZEPRA_PCP.ORDEM_PRODUCAO VALUES (2, 50)",
    "INSERT INTO ZEPRA_PCP.PARAMETROS_PRODUTO_RETORNO VALUES (1, 'R', 900)",
    "INSERT INTO ZEPRA_PCP.PARAMETROS VALUES (1, 1)",
    "INSERT INTO ZEPRA_PCP.TABELA_PCP VALUES (50, 1)",
    "INSERT INTO ZEPRA_PEC.ENTRADA_DESOSSA_RETORNO VALUES (2, 30)",
    "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, IMPRIMIU, PESO, ID_TABELA_PCP, ID_ITEM_TABELA_PCP,"
    " SEQUENCIAL_PRODUTO) VALUES (1, 'CX-1', 1, 20.5, 50, 60, 900)",
    "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, IMPRIMIU, PESO, ID_TABELA_PCP, ID_ITEM_TABELA_PCP,"
    " SEQUENCIAL_PRODUTO) VALUES (2, 'CX-2', 0, 10, 50, 60, 900)",
    "INSERT INTO ZEPRA_PCP.ITEM_TABELA_PCP VALUES (60, 50, 900, 'A', 2, 10, 10)",
    "INSERT INTO ZEPRA_PCP.ITEM_PRATELEIRA VALUES (1, 1)",
    "INSERT INTO ZEPRA_PCP.PARAMETRO_BALANCA VALUES (1, 'EST01', 300)",
};

// gtest builds a new fixture object for each test, so each test has its own SqlTestDb member,
// filled again by SetUp.
class SqlTranslator : public ::testing::Test {
protected:
    // Schema statements run before data because the inserts target those tables. exec throws Error
    // on a statement it cannot run, which aborts SetUp and fails the test.
    void SetUp() override {
        for (const char* s : kSchema) db.exec(s);
        for (const char* s : kData) db.exec(s);
        // Starts at 0, so its first NEXTVAL in DecodeComputesItsValueOnce yields 1.
        db.sequences["ZEPRA_PCP.SQ_PRODUCAO_AUTOMATICA"] = 0;
        // NEXTVAL on this sequence yields 42, as the 'sequence' case expects. In
        // RunsTheSystemsChanges the same start value makes the inserted conta_corrente_lote id 42.
        db.sequences["ZEPRA_PCP.SQ_LOTE_ENTRADA"] = 41;
        // A package function with no arguments and kind Float; statements call it without
        // parentheses and it returns 1. That value selects company 1's PARAMETRO_MATERIAIS row
        // ('LPT1') in the printers case.
        db.functions["ZEPRA.PKG_ZEPRA.GET_EMPRESA"] = {ColumnKind::Float, [](const std::vector<Value>&) { return Value(1); }};
        // Prefixes its first argument, read as text; a.at(0) throws std::out_of_range if it is
        // called with no arguments. Kind String makes its result column S.
        db.functions["ZEPRA.PKG_ERRO.MENSAGEM_ERRO"] = {
            ColumnKind::String, [](const std::vector<Value>& a) { return Value("Erro: " + a.at(0).asText()); }};
        // Gives the long text for table 50 and 'Parada' otherwise, which lets the substr(...,1,30)
        // case check the cut.
        db.functions["ZEPRA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_TABELA_PCP"] = {
            ColumnKind::String, [](const std::vector<Value>& a) {
                // The expected 30 characters, 'Iniciada em produção normal at', contain ç and ã.
                // In UTF-8 those take two bytes each, so the expectation holds only if substr
                // counts characters rather than bytes.
                return Value(a.at(0).asReal() == 50 ? "Iniciada em produção normal ativa desde ontem" : "Parada");
            }};
    }
    // Holds the database, the sequences and functions maps and the options (date format, variable
    // callback) that tests change in place.
    SqlTestDb db;
};

// Statements of the system as they are written, with their binds (by first appearance) and rows.
struct StatementCase {
    // Printed first in every failure message of the loop.
    const char* name;
    const char* sql;
    // Values in the order each bind name first appears in the SQL. A repeated name takes one
    // value: 'produced against plan' uses :id_item_tabela_pcp twice but gets three values for four
    // bind places.
    std::vector<Value> binds;
    // Expected rows in order, with columns joined by '|' and NULL as '<null>'. Whole numbers print
    // without decimals ('1', '300'), even when the stored value came from Value(2.0).
    std::vector<std::string> rows;
};

// Trace of 'materials by date': both notas of company 1 fall in December 2026. Nota 101's date was
// inserted as text. Material 10 sums TRUNC(2.7)=2 and TRUNC(4.2)=4, giving 6, and material 11 gets
// 3. The analytic SUM(SUM(...)) OVER() adds the groups, 6+3=9, on both rows.
TEST_F(SqlTranslator, RunsTheSystemsStatements) {
    // Trace of 'produced against plan': both LOTE_ENTRADA rows match table 50 and item 60, so
    // COUNT is 2 and the weights give 20.5+10=30.5. The plan is 10 plus 10*10/100 tolerance,
    // giving 11. In 'largest group' the boxes of table 50 weigh 20.5 (CX-1) and 10 (CX-2), so
    // MAX(SUM) is 20.5. COUNT(COUNT(1)) over groups by table counts one group, 50.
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
        {"returnable balance",
         "SELECT Z.* FROM (SELECT T.ID_ORDEM_PRODUCAO, T.PESO_ENTRADA, T.PESO_ENTRADA - NVL(SUM(EDR.PESO_RETORNO),0) "
         "SALDO_RETORNO FROM (SELECT OP.ID_ORDEM_PRODUCAO, SUM(PD.PESO) PESO_ENTRADA FROM ZEPRA_PEC.PESAGEM_DESOSSA PD, "
         "ZEPRA_PCP.ORDEM_PRODUCAO OP, ZEPRA_VEN.PRODUTO P, ZEPRA_PCP.PARAMETROS_PRODUTO_RETORNO PPR, ZEPRA_PCP.PARAMETROS "
         "PR, ZEPRA_PCP.TABELA_PCP T WHERE PD.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO AND PD.SEQUENCIAL_PRODUTO = "
         "P.SEQUENCIAL_PRODUTO AND P.TIPO_PECA = PPR.TIPO_PECA_RETORNO AND OP.ID_TABELA_PCP = :ID_TABELA_PCP AND "
         "PR.ID_PARAMETROS = PPR.ID_PARAMETROS AND PR.CODIGO_EMPRESA = T.CODIGO_EMPRESA AND T.ID_TABELA_PCP = "
         "OP.ID_TABELA_PCP AND PPR.SEQUENCIAL_PRODUTO = :SEQUENCIAL_PRODUTO GROUP BY OP.ID_ORDEM_PRODUCAO) T, "
         "ZEPRA_PEC.ENTRADA_DESOSSA_RETORNO EDR WHERE EDR.ID_ORDEM_PRODUCAO (+) = T.ID_ORDEM_PRODUCAO GROUP BY "
         "T.ID_ORDEM_PRODUCAO, T.PESO_ENTRADA) Z ORDER BY SALDO_RETORNO DESC",
         {Value(50.0), Value(900.0)},
         {"1|100|100", "2|50|20"}},
        {"largest group of a composition",
         "SELECT NVL((SELECT MAX(SUM(L.PESO)) FROM ZEPRA_PCP.LOTE_ENTRADA L WHERE L.ID_TABELA_PCP = I.ID_TABELA_PCP "
         "GROUP BY L.NUMERO_CAIXA), 0) MAIOR, (SELECT COUNT(COUNT(1)) FROM ZEPRA_PCP.LOTE_ENTRADA L GROUP BY "
         "L.ID_TABELA_PCP) GRUPOS FROM ZEPRA_PCP.ITEM_TABELA_PCP I WHERE I.ID_ITEM_TABELA_PCP = :ID_ITEM_TABELA_PCP",
         {Value(60.0)},
         {"20.5|1"}},
        {"stock horizon",
         "select NVL(dias_futuros_estoque,0) dias_futuros_estoque from zepra_ven.produto pr where pr.codigo_produto = "
         ":codigo_produto",
         {Value("P-1")},
         {"3"}},
    };
    // Trace of 'returnable balance': order 1 weighs 60+40=100 with no return row, so the (+) join
    // keeps it with NVL giving 0 and a balance of 100. Order 2 weighs 50 minus its return of 30,
    // giving 20. DESC puts 100 first.
    for (const StatementCase& c : cases) {
        try {
            // On a mismatch the message also shows the SQLite text the translator produced for the
            // statement.
            EXPECT_EQ(db.rows(c.sql, c.binds), c.rows) << c.name << "\n" << db.translate(c.sql).sqliteSql;
        } catch (const std::exception& e) {
            // Any std::exception, the translator's Error included, fails only this case, and the
            // loop goes on to the next.
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

// The write statements run in order on one database, and each check reads the state left by the
// statements before it.
TEST_F(SqlTranslator, RunsTheSystemsChanges) {
    // Oracle's DELETE without FROM. In LIKE, '*' is an ordinary character, so only the two '*BDE*'
    // names match and OTHER stays.
    db.exec("delete zepra.zepra_session where name like '*BDE*%'");
    EXPECT_EQ(db.rows("select name from zepra.zepra_session"), std::vector<std::string>{"OTHER"});

    // A DML statement with leading blanks, a comment and newlines. CX-1 is lote 1, whose
    // SEGUNDA_VIA becomes 1 for the join check below.
    db.exec(" update /*PRG #8214*/ zepra_pcp.lote_entrada \n    set segunda_via = 1 \n  where numero_caixa = :numero_caixa ",
            {Value("CX-1")});
    // Three named binds filled in order of appearance: lote 1, motivo 3, station EST01.
    db.exec(" INSERT INTO ZEPRA_PCP.SEGUNDA_VIA ( \n    ID_LOTE_ENTRADA, \n    ID_MOTIVO_SEGUNDA_VIA, \n    ESTACAO) \n VALUES ( "
            "\n    :ID_LOTE_ENTRADA,  \n    :ID_MOTIVO_SEGUNDA_VIA, \n    :ESTACAO )",
            {Value(1.0), Value(3.0), Value("EST01")});
    // An ANSI JOIN in the check query. The single row '1|EST01' needs both the update and the
    // insert to have taken effect.
    EXPECT_EQ(db.rows("SELECT L.SEGUNDA_VIA, S.ESTACAO FROM ZEPRA_PCP.LOTE_ENTRADA L JOIN ZEPRA_PCP.SEGUNDA_VIA S ON "
                      "S.ID_LOTE_ENTRADA = L.ID_LOTE_ENTRADA"),
              std::vector<std::string>{"1|EST01"});

    // The only item_prateleira row pointed at lote 1, so afterwards exactly one row has a NULL
    // lote.
    db.exec("update zepra_pcp.item_prateleira set id_lote_entrada = null where id_lote_entrada = :id_lote_entrada",
            {Value(1.0)});
    // count(*) comes back as the text '1', since scalar returns the first value as a string.
    EXPECT_EQ(db.scalar("select count(*) from zepra_pcp.item_prateleira where id_lote_entrada is null"), "1");

    // lote 1 was inserted with IMPRIMIU 1, so NVL(IMPRIMIU,0) = 1 passes for CX-1; CX-2 has 0 and
    // would not match.
    db.exec("UPDATE ZEPRA_PCP.LOTE_ENTRADA SET SEGUNDA_VIA = 1, USUARIO_SEGUNDA_VIA = TRIM(USER) WHERE NUMERO_CAIXA = "
            ":NUMERO_CAIXA AND NVL(IMPRIMIU,0) = 1",
            {Value("CX-1")});
    // USER is expected to read as ZEPRA_USER.
    EXPECT_EQ(db.scalar("select usuario_segunda_via from zepra_pcp.lote_entrada where id_lote_entrada = 1"), "ZEPRA_USER");

    // LOTE_ENTRADA_LOTE_ABATE has no rows, so this changes nothing. It checks that an UPDATE whose
    // SET reads the column it writes translates and runs with three binds.
    db.exec("update zepra_pcp.lote_entrada_lote_abate set quantidade_peca = quantidade_peca + :quantidade_peca where "
            "id_lote_entrada = :id_lote_entrada and id_lote_abate = :id_lote_abate",
            {Value(2.0), Value(1.0), Value(9.0)});
    // NEXTVAL inside VALUES: the sequence was set to 41 in SetUp, so the new id is 42, and SYSDATE
    // stamps the current time.
    db.exec("insert into zepra_pcp.conta_corrente_lote (id_conta_corrente_lote, id_lote_entrada, data_criacao) values "
            "(zepra_pcp.sq_lote_entrada.nextval, 1, sysdate)");
    // A delete through a table alias with a correlated MAX subquery. trunc(SYSDATE) to
    // trunc(SYSDATE)+0.99999 spans today from midnight to about 23:59:59, so the row just inserted
    // with SYSDATE is the latest for lote 1 and is deleted.
    db.exec("delete from zepra_pcp.conta_corrente_lote cc where cc.id_conta_corrente_lote = (select max(cc2.id_conta_corrente_lote) "
            "from zepra_pcp.conta_corrente_lote cc2 where cc2.id_lote_entrada = :id_lote_entrada and cc2.data_criacao "
            "BETWEEN trunc(SYSDATE) AND (trunc(SYSDATE)+0.99999))",
            {Value(1.0)});
    // Zero rows left shows the subquery found the new row by lote and date.
    EXPECT_EQ(db.scalar("select count(*) from zepra_pcp.conta_corrente_lote"), "0");

}

}  // namespace

namespace {

// One-letter codes used in the expected column strings of the kind tests.
std::string kindName(ColumnKind k) {
    switch (k) {
        case ColumnKind::Float: return "F";
        case ColumnKind::DateTime: return "D";
        case ColumnKind::String: return "S";
        case ColumnKind::Memo: return "M";
        case ColumnKind::Blob: return "B";
    }
    // Reached only for a value outside the five listed kinds.
    return "?";
}

// "NAME:K NAME:K ..." of a query's result columns.
std::string columns(const Translation& t) {
    std::string out;
    for (std::size_t i = 0; i < t.columnNames.size(); ++i) {
        if (i) out += ' ';
        // columnNames and columnKinds are read by the same index, so the translation must give
        // them equal lengths.
        out += t.columnNames[i] + ":" + kindName(t.columnKinds[i]);
    }
    return out;
}

// Checks the names and kinds the translator gives result columns. An unaliased expression is named
// by its uppercased text with blanks dropped outside literals ('1+1', "NVL(E.RAZAO_SOCIAL,' ')").
// Quoted aliases keep their case. Kinds follow the expression: date plus or minus a number stays
// D, date minus date is F, COUNT is F and TO_CHAR is S.
TEST_F(SqlTranslator, NamesAndKindsOfResultColumns) {
    struct KindCase {
        const char* sql;
        const char* columns;
    };
    // A null columns entry skips the case. Kinds pass out through nested subqueries and SELECT *
    // (AGORA:D SQL:M), come from the registered function kinds and from sequences, and a bare NULL
    // column is S (Q:S, PORTA:S).
    const KindCase cases[] = {
        {"SELECT SYSDATE \"Data\" FROM DUAL", "Data:D"},
        {"select codigo_empresa, razao_social nome, razao_social AS \"Razão Social\" from zepra_fis.empresa",
         "CODIGO_EMPRESA:F NOME:S Razão Social:S"},
        {"select * from zepra_mat.nota_entrada",
         "SEQUENCIAL_NOTA_ENTRADA:F NOTA_ENTRADA:F ESPECIE:S SERIE:S CODIGO_FORNECEDOR:F CODIGO_EMPRESA:F DATA_ENTRADA:D"},
        {"select l.sql, l.* from zepra_ven.layout_exp_registro r, zepra_ven.layout_exp l where rownum_x = 1", nullptr},
        {"select n.data_entrada + 1 a, n.data_entrada - 1 b, n.data_entrada - n.data_entrada c, trunc(n.data_entrada) d, "
         "trunc(n.nota_entrada) e, to_date('01/01/2026') f, add_months(n.data_entrada, 1) g, last_day(n.data_entrada) h, "
         "nvl(n.data_entrada, sysdate) i, decode(1, 1, n.data_entrada) j, case when 1 = 1 then sysdate end k, "
         "max(n.data_entrada) l, min(n.nota_entrada) m, count(*) n, to_char(n.data_entrada) o, n.especie || 'x' p, "
         "null q, 1 + 1, nvl(null, 'x') r from zepra_mat.nota_entrada n",
         "A:D B:D C:F D:D E:F F:D G:D H:D I:D J:D K:D L:D M:F N:F O:S P:S Q:S 1+1:F R:S"},
        {"select x.*, x.d + 1 amanha from (select n.data_entrada d, n.nota_entrada * 2 dobro, n.especie from "
         "zepra_mat.nota_entrada n) x",
         "D:D DOBRO:F ESPECIE:S AMANHA:D"},
        {"select * from (select * from (select sysdate agora, l.sql from zepra_ven.layout_exp l))", "AGORA:D SQL:M"},
        {"select substr(zepra_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(:id),1,30) situacao, "
         "zepra.pkg_zepra.get_empresa empresa, Zepra.Pkg_Zepra.Get_Empresa, sysdate, zepra_pcp.sq_lote_entrada.nextval from dual",
         "SITUACAO:S EMPRESA:F ZEPRA.PKG_ZEPRA.GET_EMPRESA:F SYSDATE:D ZEPRA_PCP.SQ_LOTE_ENTRADA.NEXTVAL:F"},
        {"select nvl(e.razao_social, ' ') , count(1) over () total, rowid from zepra_fis.empresa e",
         "NVL(E.RAZAO_SOCIAL,' '):S TOTAL:F ROWID:S"},
        {"select 0 id, null porta from dual union all select id_impressora, porta from zepra_mat.impressora",
         "ID:F PORTA:S"},
        {"select (select max(data_entrada) from zepra_mat.nota_entrada) ultima from dual", "ULTIMA:D"},
    };
    for (const KindCase& c : cases) {
        if (!c.columns) continue;
        try {
            EXPECT_EQ(columns(db.translate(c.sql)), c.columns) << c.sql;
            // The single bind value serves the case with :id. Running shows SQLite accepts the
            // translated text; its rows are not checked.
            db.rows(c.sql, {Value(1.0)});  // and SQLite takes it
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.sql << ": " << e.what();
        }
    }
}

TEST_F(SqlTranslator, ComparesDatesWithTextInTheSessionFormat) {
    // literals convert when the other side is a date; binds are marked so that text binds convert
    EXPECT_EQ(db.rows("select nota_entrada from zepra_mat.nota_entrada n where n.data_entrada between '01/12/2026' and "
                      "'15/12/2026'"),
              std::vector<std::string>{"555"});
    // A literal on the left side converts too: only 20/12 lies after 10/12.
    EXPECT_EQ(db.rows("select nota_entrada from zepra_mat.nota_entrada where '10/12/2026' < data_entrada"),
              std::vector<std::string>{"556"});
    // Each literal of an IN list converts; 20/12/2026 finds nota 556.
    EXPECT_EQ(db.rows("select nota_entrada from zepra_mat.nota_entrada where data_entrada in ('20/12/2026', '21/12/2026')"),
              std::vector<std::string>{"556"});
    // With the format switched, '2026-12-05' parses and finds nota 555. The format is set back so
    // later statements in this test read DD/MM/YYYY text.
    db.options.dateFormat = "YYYY-MM-DD";
    EXPECT_EQ(db.rows("select nota_entrada from zepra_mat.nota_entrada where data_entrada = '2026-12-05'"),
              std::vector<std::string>{"555"});
    db.options.dateFormat = "DD/MM/YYYY";

    // Translated without running, only to inspect the bind hints.
    Translation t = db.translate(
        "select 1 from zepra_mat.nota_entrada n where n.data_entrada between :ini and :fim and n.nota_entrada = :nota "
        "and trunc(n.data_entrada) = :dia");
    // bindHints are indexed like bindNames, so the checks below rely on this order.
    ASSERT_EQ(t.bindNames, (std::vector<std::string>{"ini", "fim", "nota", "dia"}));
    // BETWEEN against a DATE column marks both bounds.
    EXPECT_TRUE(t.bindHints[0].comparedWithDate);
    EXPECT_TRUE(t.bindHints[1].comparedWithDate);
    // :nota is compared with a NUMBER column, so it is not marked.
    EXPECT_FALSE(t.bindHints[2].comparedWithDate);
    // The other side is trunc(data_entrada), an expression still known to be a date, so :dia is
    // marked.
    EXPECT_TRUE(t.bindHints[3].comparedWithDate);
    // The text binds convert in the session format: 19/12 to 31/12 holds only nota 556 (20/12).
    EXPECT_EQ(db.rows("select nota_entrada from zepra_mat.nota_entrada n where n.data_entrada between :ini and :fim",
                      {Value("19/12/2026"), Value("31/12/2026")}),
              std::vector<std::string>{"556"});

    // Comparing with SYSDATE inside NVL marks :d, and comparing with trunc(sysdate) marks :x,
    // although neither touches a column.
    Translation nvl = db.translate("select nvl(:d, sysdate) from dual where trunc(sysdate) > :x");
    EXPECT_TRUE(nvl.bindHints[0].comparedWithDate);
    EXPECT_TRUE(nvl.bindHints[1].comparedWithDate);

    // In an INSERT a bind takes the kind of its target column: NUMBER for :s, DATE for :d.
    Translation ins = db.translate("insert into zepra_mat.nota_entrada (sequencial_nota_entrada, data_entrada) values (:s, :d)");
    EXPECT_FALSE(ins.bindHints[0].comparedWithDate);
    EXPECT_TRUE(ins.bindHints[1].comparedWithDate);

    // 31 February is rejected while translating, before anything runs, with error code 1839.
    try {
        db.translate("select 1 from zepra_mat.nota_entrada where data_entrada = '31/02/2026'");
        ADD_FAILURE() << "bad date literal accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 1839);
    }
}

// Empty text, whether a literal or a bind, is stored as NULL, as in Oracle.
TEST_F(SqlTranslator, EmptyTextIsNull) {
    db.exec("insert into zepra_mat.material (codigo_material, nome) values (20, '')");
    db.exec("insert into zepra_mat.material (codigo_material, nome) values (21, :nome)", {Value("")});
    EXPECT_EQ(db.rows("select codigo_material from zepra_mat.material where nome is null order by 1"),
              (std::vector<std::string>{"20", "21"}));
    // Since '' is NULL, nome = '' is never true and returns no rows, not the rows whose nome is
    // NULL.
    EXPECT_EQ(db.rows("select codigo_material from zepra_mat.material where nome = ''"), std::vector<std::string>{});
    // Trimming blanks leaves empty text, which is NULL again, so NVL gives 'nulo'.
    db.exec("update zepra_mat.material set nome = trim('   ') where codigo_material = 10");
    EXPECT_EQ(db.scalar("select nvl(nome, 'nulo') from zepra_mat.material where codigo_material = 10"), "nulo");
}

TEST_F(SqlTranslator, JoinsSubqueriesAndSets) {
    struct RowsCase {
        const char* sql;
        std::vector<std::string> rows;
    };
    // In the left join, material 10 has 4.2 on nota 101, while 11 has no item there and is kept
    // with NULL; the (+) form gives the same rows. In the three-table (+) case, 10 appears on
    // notas 100 and 101 (555, 556) and 11 only on 100. NULL sorts after 1 ascending and before it
    // descending. '10' against a NUMBER column matches 10.
    const RowsCase cases[] = {
        {"select m.codigo_material, i.quantidade from zepra_mat.material m left join zepra_mat.item_entrada i on "
         "i.codigo_material = m.codigo_material and i.sequencial_nota_entrada = 101 order by 1",
         {"10|4.2", "11|<null>"}},
        {"select m.codigo_material from zepra_mat.material m where m.codigo_material not in (select codigo_material from "
         "zepra_mat.item_entrada where sequencial_nota_entrada = 101)",
         {"11"}},
        {"select codigo_material from zepra_mat.material m where not exists (select 1 from zepra_mat.item_entrada i where "
         "i.codigo_material = m.codigo_material and i.quantidade > 3)",
         {"11"}},
        {"select case m.codigo_material when 10 then 'dez' else 'outro' end from zepra_mat.material m order by 1 desc",
         {"outro", "dez"}},
        {"select sequencial_nota_entrada, count(*) from zepra_mat.item_entrada group by sequencial_nota_entrada having "
         "count(*) > 1",
         {"100|2"}},
        {"select codigo_material from zepra_mat.material minus select codigo_material from zepra_mat.item_entrada where "
         "sequencial_nota_entrada = 101",
         {"11"}},
        {"select distinct sequencial_nota_entrada from zepra_mat.item_entrada order by sequencial_nota_entrada desc",
         {"101", "100"}},
        {"select nome from zepra_mat.material where nome like 'C%' or codigo_material between 11 and 11 order by nome",
         {"Caixa papelão", "Fita adesiva"}},
        {"select n.nota_entrada from zepra_mat.nota_entrada n inner join zepra_mat.fornecedor f using (codigo_fornecedor) "
         "where n.sequencial_nota_entrada = 100",
         {"555"}},
        {"select a.x from (select 1 x from dual) a cross join (select 2 y from dual) b", {"1"}},
        {"select x from (select null x from dual union all select 1 from dual) order by x", {"1", "<null>"}},
        {"select x from (select null x from dual union all select 1 from dual) order by x desc", {"<null>", "1"}},
        {"select x from (select 1 x from dual union select 2 from dual) order by 1 desc", {"2", "1"}},
        {"SELECT NOME FROM ZEPRA_MAT.MATERIAL WHERE CODIGO_MATERIAL = '10'", {"Caixa papelão"}},
        {"SELECT 1 FROM DUAL WHERE 1 = '1'", {"1"}},
        {"SELECT COUNT(1) FROM zepra_mat.material WHERE ROWID IS NOT NULL", {"2"}},
        {"select x.ordem from (select r.ordem, r.registro from zepra_ven.layout_exp_registro r) x where x.registro = 'S'",
         {"1"}},
        {"select 1 from dual for update", {"1"}},
        {"select m.codigo_material, i.quantidade from zepra_mat.item_entrada i, zepra_mat.material m where "
         "i.codigo_material(+) = m.codigo_material and i.sequencial_nota_entrada(+) = 101 order by 1",
         {"10|4.2", "11|<null>"}},
        {"select m.codigo_material, n.nota_entrada from zepra_mat.material m, zepra_mat.item_entrada i, "
         "zepra_mat.nota_entrada n where i.codigo_material(+) = m.codigo_material and n.sequencial_nota_entrada(+) = "
         "i.sequencial_nota_entrada and (m.codigo_material > 0) order by 1, 2",
         {"10|555", "10|556", "11|555"}},
    };
    for (const RowsCase& c : cases) {
        try {
            EXPECT_EQ(db.rows(c.sql), c.rows) << c.sql << "\n" << db.translate(c.sql).sqliteSql;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.sql << ": " << e.what();
        }
    }
}

// Errors must carry Oracle codes and text, with the statement position where the parser stopped.
TEST_F(SqlTranslator, ReportsOracleErrors) {
    struct ErrorCase {
        const char* sql;
        const char* message;
    };
    const ErrorCase cases[] = {
        {"select x from zepra_mat.nao_existe", "ORA-00942: table or view does not exist"},
        {"select nao_existe from zepra_mat.material", "ORA-00904: \"NAO_EXISTE\": invalid identifier"},
        {"select m.nao_existe from zepra_mat.material m", "ORA-00904: \"M\".\"NAO_EXISTE\": invalid identifier"},
        {"select codigo_material from zepra_mat.material, zepra_mat.item_entrada",
         "ORA-00918: column ambiguously defined"},
        {"select zepra.sq_nada.nextval from dual", "ORA-02289: sequence does not exist"},
        {"select 1 from dual where", "ORA-00936: missing expression at line 1, column 25 (end of statement)"},
        {"select 1,\n from dual", "ORA-00936: missing expression at line 2, column 2 near \"from\""},
        {"select 1 dual", "ORA-00923: FROM keyword not found where expected at line 1, column 14 (end of statement)"},
        {"select 1 from dual dual2 x", "ORA-00933: SQL command not properly ended at line 1, column 26 near \"x\""},
        {"select (1 from dual", "ORA-00907: missing right parenthesis at line 1, column 11 near \"from\""},
        {"update zepra_mat.material set = 1", "ORA-00904: invalid identifier: column expected at line 1, column 31 near \"=\""},
        {"insert into zepra_mat.material (codigo_material) values (1, 2)", "ORA-00913: too many values"},
        {"insert into zepra_mat.material (codigo_material, nome) values (1)", "ORA-00947: not enough values"},
        {"insert into zepra_mat.material (nada) values (1)", "ORA-00904: \"NADA\": invalid identifier"},
        {"update zepra_mat.material set nada = 1", "ORA-00904: \"NADA\": invalid identifier"},
        {"delete zepra_mat.nada where 1 = 1", "ORA-00942: table or view does not exist"},
        {"select 1 from dual union all select 1, 2 from dual", "ORA-01789: query block has incorrect number of result columns"},
        {"select 'abc' + 1 from dual where 1 = 'x'", "ORA-01722: invalid number"},
        {"select max(sum(peso)) from zepra_pcp.lote_entrada", "ORA-00978: nested group function without GROUP BY"},
        {"select sum(peso) from zepra_pcp.lote_entrada where sum(peso) > 1", "ORA-00934: group function is not allowed here"},
        {"select row_number() from dual", "ORA-30484: missing OVER clause for this function"},
        {"select count(*) over (order by 1 rows 2 preceding) from dual",
         "ORA-00907: window frames are not supported at line 1, column 34 near \"rows\""},
        {"merge into t using s on (1=1)", "ORA-00900: invalid SQL statement (MERGE is not supported)"},
        {"explain plan for select 1 from dual", "ORA-00900: invalid SQL statement at line 1, column 1"},
        {"", "ORA-00900: invalid SQL statement"},
        {"select 1 from zepra_mat.material m, zepra_mat.item_entrada i where m.codigo_material = i.codigo_material(+) or "
         "1 = 1",
         "ORA-01719: outer join operator (+) not allowed in operand of OR or IN"},
        {"select 1 from zepra_mat.material m, zepra_mat.item_entrada i, zepra_mat.nota_entrada n where "
         "m.codigo_material(+) = i.codigo_material and n.sequencial_nota_entrada(+) = i.sequencial_nota_entrada(+)",
         "ORA-01468: a predicate may reference only one outer-joined table"},
        {"select 1 from zepra_mat.material m join zepra_mat.item_entrada i on 1 = 1 where m.codigo_material = "
         "i.codigo_material(+)",
         "ORA-25156: old style outer join (+) cannot be used with ANSI joins"},
    };
    // Each case must throw oracle Error. Another exception type escapes the loop and fails the
    // whole test.
    for (const ErrorCase& c : cases) {
        try {
            db.rows(c.sql);
            ADD_FAILURE() << "no error for: " << c.sql;
        } catch (const Error& e) {
            // The whole text must match, the position suffix included.
            EXPECT_STREQ(e.what(), c.message) << c.sql;
        }
    }
}

TEST_F(SqlTranslator, RefusesTreesTooDeepForTheStack) {
    // long operator chains and deep nesting end in an error, not in a stack overflow
    auto chain = [](const char* item, const char* op, int n) {
        std::string s = item;
        for (int i = 1; i < n; ++i) s += std::string(op) + item;
        return s;
    };
    // Each case nests 3000 to 5000 levels of operators, parentheses, NOT or subqueries.
    const std::string cases[] = {
        "select " + chain("1", "+", 3000) + " from dual",
        "select 1 from dual where " + chain("1 = 1", " and ", 3000),
        "select " + chain("'a'", " || ", 3000) + " from dual",
        "select " + std::string(5000, '(') + "1" + std::string(5000, ')') + " from dual",
        "select 1 from dual where " + chain("not", " ", 3000) + " 1 = 1",
        "select * from " + chain("(select * from", " ", 5000) + " dual" + std::string(5000, ')'),
    };
    for (const std::string& sql : cases) {
        try {
            db.translate(sql);
            ADD_FAILURE() << "accepted: " << sql.substr(0, 60);
        } catch (const Error& e) {
            // Depth errors all carry code 936, the missing-expression code.
            EXPECT_EQ(e.code(), 936) << e.what();
        }
    }
    // a long but sane statement still works
    EXPECT_EQ(db.scalar("select " + chain("1", "+", 300) + " from dual"), "300");
}

TEST_F(SqlTranslator, DecodeComputesItsValueOnce) {
    // DECODE of DECODE of ...: the inner one must not be written again into each test of the outer
    std::string nested = "nome";
    // Five levels, each adding 8 search/result pairs with nome as default. Copying the inner
    // DECODE into every test of the outer one would multiply the text about ninefold per level.
    for (int level = 0; level < 5; ++level) {
        std::string searches;
        for (int k = 0; k < 8; ++k) searches += ", 'n" + std::to_string(k) + "', 'n" + std::to_string(k + 1) + "'";
        nested = "decode(" + nested + searches + ", nome)";
    }
    const std::string sql = "select " + nested + " from zepra_mat.material where codigo_material = 10";
    // The translated text must stay under 40 times the Oracle text, far below the size that
    // copying per search would give.
    EXPECT_LT(db.translate(sql).sqliteSql.size(), 40 * sql.size());
    db.exec("insert into zepra_mat.material (codigo_material, nome) values (90, 'n0')");
    // For 'n0', level one maps it to n1, level two maps n1 to n2, and so on, so five levels give
    // n5.
    EXPECT_EQ(db.scalar("select " + nested + " from zepra_mat.material where codigo_material = 90"), "n5");

    // a sequence, a subquery or an expression as the value: one value, tested against each search in turn
    const struct {
        const char* sql;
        const char* value;
    } cases[] = {
        {"select decode(zepra_pcp.sq_producao_automatica.nextval, 2, 'dois', 1, 'um', 'outro') || "
         "zepra_pcp.sq_producao_automatica.currval from dual", "um1"},
        {"select decode((select max(codigo_material) from zepra_mat.material), 10, 'dez', 90, 'noventa') from dual", "noventa"},
        {"select decode(nvl(null, 3), 1, 'um', '3', 'tres', 'outro') from dual", "tres"},
        {"select decode(upper('x'), 'x', 1, 'X', 2, 3) from dual", "2"},
        {"select decode(1 + 1, 1, 'um', null, 'nulo') from dual", "<null>"},
        {"select decode(to_char(null), 1, 'um', null, 'nulo') from dual", "nulo"},
        {"select decode(2 * 1, 1, 1/0, 2, 'dois', 1/0) from dual", "dois"},
    };
    // The sequence starts at 0: NEXTVAL is 1, fails the test for 2, matches 1 → 'um', and CURRVAL
    // then reads 1, giving 'um1'. After the insert of 90 the subquery's max is 90. Number 3
    // matches text '3'. upper('x') is 'X', so the result is 2. The value 2 meets no search and no
    // default, giving NULL. A NULL search matches a NULL value, giving 'nulo'.
    for (const auto& c : cases) EXPECT_EQ(db.scalar(c.sql), c.value) << c.sql;
}

TEST_F(SqlTranslator, MapsSqliteErrors) {
    struct MapCase {
        int rc;
        const char* message;
        const char* oracle;
    };
    // sqliteError turns an SQLite result code and message into an Oracle error. SCHEMA$TABLE names
    // in SQLite's messages come back as SCHEMA.TABLE. A message that already starts with ORA-
    // passes through unchanged. 'no such function' maps to invalid identifier, like a missing
    // column.
    const MapCase cases[] = {
        {SQLITE_ERROR, "no such table: ZEPRA_MAT$X", "ORA-00942: table or view does not exist"},
        {SQLITE_ERROR, "no such column: M.NOME2", "ORA-00904: \"M\".\"NOME2\": invalid identifier"},
        {SQLITE_ERROR, "no such function: FOO", "ORA-00904: \"FOO\": invalid identifier"},
        {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: ZEPRA_FIS$EMPRESA.CODIGO_EMPRESA",
         "ORA-00001: unique constraint (ZEPRA_FIS.EMPRESA.CODIGO_EMPRESA) violated"},
        {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: ZEPRA_FIS$EMPRESA.CODIGO_EMPRESA",
         "ORA-01400: cannot insert NULL into (\"ZEPRA_FIS\".\"EMPRESA\".\"CODIGO_EMPRESA\")"},
        {SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed",
         "ORA-02291: integrity constraint violated - parent key not found"},
        {SQLITE_ERROR, "ORA-20001: Saldo insuficiente", "ORA-20001: Saldo insuficiente"},
        {SQLITE_BUSY, "database is locked", "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired"},
        {SQLITE_ERROR, "table \"ZEPRA$T\" already exists", "ORA-00955: name is already used by an existing object"},
        {SQLITE_ERROR, "parser stack overflow", "ORA-00936: expression nested too deeply"},
    };
    for (const MapCase& c : cases) EXPECT_STREQ(oracle::sqliteError(c.rc, c.message).what(), c.oracle) << c.message;

    // and for real: a unique key on the table made by the Oracle DDL
    db.exec("insert into zepra_fis.empresa (codigo_empresa, razao_social) values (9, 'x')");
    // Key 9 was just inserted, so this hits the PRIMARY KEY declared in kSchema's Oracle DDL.
    try {
        db.exec("insert into zepra_fis.empresa (codigo_empresa, razao_social) values (9, 'y')");
        ADD_FAILURE() << "duplicate key accepted";
    } catch (const Error& e) {
        // Code 1 is the unique-constraint error mapped from SQLite.
        EXPECT_EQ(e.code(), 1);
    }
}

TEST_F(SqlTranslator, ClassifiesStatements) {
    struct KindCase {
        const char* sql;
        StatementKind kind;
    };
    // A leading comment or enclosing parentheses still give Select. CREATE PACKAGE and CREATE
    // SEQUENCE are CreateUnit, while CREATE TABLE is Ddl.
    const KindCase cases[] = {
        {"/*x*/ select 1 from dual", StatementKind::Select},
        {"(select 1 from dual)", StatementKind::Select},
        {"BEGIN ZEPRA.SET_NLS_PARAMETERS; END;", StatementKind::PlsqlBlock},
        {"declare x number; begin null; end;", StatementKind::PlsqlBlock},
        {"CREATE OR REPLACE PACKAGE zepra.pkg_x AS END;", StatementKind::CreateUnit},
        {"create sequence zepra.sq_x", StatementKind::CreateUnit},
        {"create table zepra.t_x (a number)", StatementKind::Ddl},
        {"SET ROLE ZEPRA_USER IDENTIFIED BY x", StatementKind::SetRole},
        {"commit", StatementKind::Commit},
        {"rollback", StatementKind::Rollback},
    };
    for (const KindCase& c : cases) EXPECT_EQ(db.translate(c.sql).kind, c.kind) << c.sql;
    // a replaced view goes through the query translator and keeps working
    db.exec("create or replace view zepra_mat.v_material as select codigo_material codigo, upper(nome) nome from "
            "zepra_mat.material");
    // Replacing must drop the first definition: with the lower() version, material 11 reads 'fita
    // adesiva'.
    db.exec("create or replace view zepra_mat.v_material as select codigo_material codigo, lower(nome) nome from "
            "zepra_mat.material");
    EXPECT_EQ(db.scalar("select nome from zepra_mat.v_material where codigo = 11"), "fita adesiva");
    // TRUNCATE TABLE has to run and empty the table; count(*) then reads '0'.
    db.exec("truncate table zepra_mat.item_entrada");
    EXPECT_EQ(db.scalar("select count(*) from zepra_mat.item_entrada"), "0");
}

TEST_F(SqlTranslator, BindsAndVariables) {
    // Five bind places but three names: :a repeats and :b matches :B.
    Translation t = db.translate("select :a, :B, :a, :1 from dual where :b = 1");
    // Names are listed once, in order of first appearance, with the spelling of that first
    // appearance (B, not b).
    EXPECT_EQ(t.bindNames, (std::vector<std::string>{"a", "B", "1"}));
    // A repeated name reuses its parameter, so no fourth numbered parameter appears in the SQLite
    // text.
    EXPECT_EQ(t.sqliteSql.find("?4"), std::string::npos);

    // An identifier for which isVariable returns true becomes a bind. The callback receives names
    // uppercased and, for package variables, fully qualified, and bindNames keeps that form.
    db.options.isVariable = [](std::string_view n) { return n == "V_NOME" || n == "ZEPRA_PCP.PKG_LOTE_ENTRADA.V_MOTIVO"; };
    Translation v = db.translate("update zepra_mat.material set nome = v_nome || zepra_pcp.pkg_lote_entrada.v_motivo where "
                                 "codigo_material = :cod");
    // The variables come first because they appear before :cod in the statement.
    EXPECT_EQ(v.bindNames, (std::vector<std::string>{"V_NOME", "ZEPRA_PCP.PKG_LOTE_ENTRADA.V_MOTIVO", "cod"}));
    // a column wins over a variable of the same name
    db.options.isVariable = [](std::string_view n) { return n == "NOME"; };
    // NOME is a column of material, so it resolves as that column and no bind is made.
    EXPECT_TRUE(db.translate("select nome from zepra_mat.material").bindNames.empty());
    db.options.isVariable = nullptr;
}

TEST_F(SqlTranslator, KindsOfBoundValuesTravelInParametersAfterTheBinds) {
    // :x comes last: the kind parameters are numbered once every bind is known
    const char* q = "select to_char(:d, 'DD/MM/YYYY'), :n, to_char(:n), to_char(:d) from dual where :x = 1";
    // Binds d, n and x take parameters 1 to 3; kind parameters are numbered after them.
    Translation t = db.translate(q);
    ASSERT_EQ(t.bindNames, (std::vector<std::string>{"d", "n", "x"}));
    // d and n are printed or returned, so their kinds matter and they get parameters 4 and 5.
    EXPECT_EQ(t.bindHints[0].kindParam, 4);
    EXPECT_EQ(t.bindHints[1].kindParam, 5);
    // x is only compared with 1, so it needs no kind parameter, shown as 0.
    EXPECT_EQ(t.bindHints[2].kindParam, 0);
    // One entry per result column. Column 1 (:n) takes its kind from bind 1, which is n, counted
    // from 0. -1 marks columns whose kind is fixed, such as TO_CHAR's text.
    EXPECT_EQ(t.columnKindBinds, (std::vector<int>{-1, 1, -1, -1}));
    // 3 prints as '3' both directly and through to_char. to_char(:d) on a date value prints in the
    // session format, the same as the explicit mask.
    EXPECT_EQ(db.rows(q, {Value::date(46366.5), Value(3), Value(1)}), (std::vector<std::string>{"10/12/2026|3|3|10/12/2026"}));
    // A number bound where a date could be prints as the number, 2.5.
    EXPECT_EQ(db.scalar("select to_char(:d) from dual", {Value(2.5)}), "2.5");
    // A bare bind as the only column takes its kind from bind 0.
    EXPECT_EQ(db.translate("select :n from dual").columnKindBinds, std::vector<int>{0});
    // known kinds need nothing from the run
    Translation known = db.translate("select to_char(:n + 1), :n + 1 from dual");
    // :n + 1 is a number whatever :n holds, so no column waits on a bind and :n gets no kind
    // parameter.
    EXPECT_TRUE(known.columnKindBinds.empty());
    EXPECT_EQ(known.bindHints[0].kindParam, 0);
}

}  // namespace

namespace {

TEST_F(SqlTranslator, TranslatesTableDefinitions) {
    // Oracle DDL with CHAR and BYTE lengths, defaults, a named constraint and a tablespace clause
    // must run, and it creates a table usable like the fixture's.
    db.exec("create table zepra.t_ddl (id number(10) not null, nome varchar2(10 char), \"Misto\" varchar2(5 byte), "
            "criado date default sysdate, quem varchar2(30) default user, texto clob, constraint pk_t_ddl primary key (id)) "
            "tablespace users");
    // CRIADO and QUEM are left out, so they take their defaults, SYSDATE and USER.
    db.exec("insert into zepra.t_ddl (id, nome, \"Misto\") values (1, 'a', 'b')");
    // QUEM's default reads ZEPRA_USER, the same user text TRIM(USER) gave in
    // RunsTheSystemsChanges.
    EXPECT_EQ(db.scalar("select nome || \"Misto\" || quem from zepra.t_ddl"), "abZEPRA_USER");
    // CRIADO was set at insert time by SYSDATE, so it is later than a day ago.
    EXPECT_EQ(db.scalar("select count(*) from zepra.t_ddl where criado > sysdate - 1"), "1");
    // Misto keeps its quoted case and CLOB maps to M.
    EXPECT_EQ(columns(db.translate("select * from zepra.t_ddl")), "ID:F NOME:S Misto:S CRIADO:D QUEM:S TEXTO:M");
    try {
        // An unquoted misto reads as MISTO, which does not match the quoted Misto, so translation
        // fails with code 904.
        db.translate("select misto from zepra.t_ddl");
        ADD_FAILURE() << "a quoted mixed-case column matched an unquoted name";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 904);
    }
    // After the drop the translator no longer knows the table, and translating a query on it fails
    // with code 942.
    db.exec("drop table zepra.t_ddl");
    try {
        db.translate("select 1 from zepra.t_ddl");
        ADD_FAILURE() << "dropped table still visible";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 942);
    }
}

}  // namespace
