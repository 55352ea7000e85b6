// The statements the library sends, word for word, run end to end on a small schema made here:
// session hand-over, connection set-up, common routines, error translation, lookups, layouts,
// ZPL templates, cancellation, slaughter lots and shelves, the supply label screen.

#include "platform/oracle/tests/test_support.h"

#include <gtest/gtest.h>

namespace oracle::testing {
namespace {

// Seed schema shared by every test. There are three session rows, and only two start with the
// *BDE* prefix. Package bodies keep per-session state: the current company and a counter. A delete
// trigger logs a removed lot only while a package flag is 1. Shelf 1 holds product 902 with two
// empty slots; shelf 2 has no product.
const char* kSchema = R"(
CREATE TABLE zepra.zepra_session (name VARCHAR2(100), c_value VARCHAR2(400), n_value NUMBER);
INSERT INTO zepra.zepra_session VALUES ('*BDE*LANGUAGE', '3', 2);
INSERT INTO zepra.zepra_session VALUES ('*BDE*DEFAULT COMPANY', '12', 1);
INSERT INTO zepra.zepra_session VALUES ('OUTRA*BDE*', 'x', 0);
CREATE TABLE zepra_fis.empresa (codigo_empresa NUMBER PRIMARY KEY, razao_social VARCHAR2(100));
INSERT INTO zepra_fis.empresa VALUES (12, 'Frigorifico Doze');
INSERT INTO zepra_fis.empresa VALUES (13, 'Treze O''Brien');
CREATE TABLE zepra_fis.inconsistencia_contabilizacao (id NUMBER, descricao VARCHAR2(200));
CREATE TABLE zepra_ven.layout_exp (id_layout_exp NUMBER PRIMARY KEY, descricao VARCHAR2(100), prefixo VARCHAR2(10),
  extensao VARCHAR2(10), tipo VARCHAR2(1), sql CLOB, ativo NUMBER, novo_layout NUMBER, layout_etiqueta CLOB,
  layout_etiqueta_300dpi CLOB, layout_etiqueta_600dpi CLOB, data_utilizacao DATE);
INSERT INTO zepra_ven.layout_exp (id_layout_exp, descricao, tipo, sql, ativo, novo_layout, layout_etiqueta)
  VALUES (5, 'Material', 'F', 'SELECT codigo_material, nome FROM zepra_mat.material WHERE codigo_material = :codigo_material', 1, 1, '^XA^FD<<NOME>>^FS^XZ');
CREATE TABLE zepra_mat.parametro_materiais (codigo_empresa NUMBER, id_layout_etq_material NUMBER, porta_impressao_etiquetas VARCHAR2(100));
INSERT INTO zepra_mat.parametro_materiais VALUES (12, 5, 'LPT1');
CREATE TABLE zepra_mat.impressora (id_impressora NUMBER, nome VARCHAR2(60), porta VARCHAR2(100), comando_lote VARCHAR2(200));
INSERT INTO zepra_mat.impressora VALUES (1, 'Zebra 1', '/dev/usb/lp0', NULL);
CREATE TABLE zepra_mat.fornecedor (codigo_fornecedor NUMBER, razao_social VARCHAR2(100));
INSERT INTO zepra_mat.fornecedor VALUES (7, 'Fornecedor Sete');
CREATE TABLE zepra_mat.nota_entrada (sequencial_nota_entrada NUMBER, nota_entrada NUMBER, especie VARCHAR2(5), serie VARCHAR2(5),
  codigo_fornecedor NUMBER, codigo_empresa NUMBER, data_entrada DATE);
INSERT INTO zepra_mat.nota_entrada VALUES (100, 5501, 'NF', '1', 7, 12, TO_DATE('03/12/2026', 'DD/MM/YYYY'));
INSERT INTO zepra_mat.nota_entrada VALUES (101, 5502, 'NF', '1', 7, 12, TO_DATE('20/12/2026', 'DD/MM/YYYY'));
CREATE TABLE zepra_mat.material (codigo_material NUMBER, nome VARCHAR2(100), codigo_almoxarifado NUMBER);
INSERT INTO zepra_mat.material VALUES (900, 'Fita adesiva', 11);
INSERT INTO zepra_mat.material VALUES (901, 'Caixa papelao', 11);
CREATE TABLE zepra_mat.item_entrada (sequencial_nota_entrada NUMBER, codigo_material NUMBER, quantidade NUMBER);
INSERT INTO zepra_mat.item_entrada VALUES (100, 900, 3.7);
INSERT INTO zepra_mat.item_entrada VALUES (100, 901, 2);
INSERT INTO zepra_mat.item_entrada VALUES (101, 900, 5);
CREATE TABLE zepra_pcp.parametro_balanca (codigo_empresa NUMBER, estacao VARCHAR2(60), resolucao_impressora_zebra VARCHAR2(1));
INSERT INTO zepra_pcp.parametro_balanca VALUES (12, 'EST01', '2');
CREATE TABLE zepra_ven.produto (sequencial_produto NUMBER, codigo_material NUMBER);
INSERT INTO zepra_ven.produto VALUES (902, 900);
CREATE TABLE zepra_pcp.lote_entrada (id_lote_entrada NUMBER PRIMARY KEY, numero_caixa VARCHAR2(20), sequencial_produto NUMBER,
  codigo_almoxarifado NUMBER, data_producao DATE, peso NUMBER, tipo_movimento NUMBER, especie_movimento VARCHAR2(5),
  reprocessamento NUMBER, cancelado NUMBER, segunda_via NUMBER);
INSERT INTO zepra_pcp.lote_entrada VALUES (1, 'CX1', 902, NULL, SYSDATE, 18.25, 1, 'PRD', 0, 0, 0);
INSERT INTO zepra_pcp.lote_entrada VALUES (2, 'CX2', 902, 5, SYSDATE, 20, 1, 'PRD', 0, 0, 0);
CREATE TABLE zepra_pcp.lote_entrada_cancelado (id_lote_entrada NUMBER, motivo VARCHAR2(400));
CREATE TABLE zepra_pcp.conta_corrente_lote (id_conta_corrente_lote NUMBER, id_lote_entrada NUMBER, sequencial_produto NUMBER,
  codigo_almoxarifado NUMBER, numero_caixa VARCHAR2(20), peso NUMBER, entrada_saida VARCHAR2(1), data_criacao DATE);
CREATE SEQUENCE zepra_pcp.sq_conta_corrente_lote;
CREATE TABLE zepra_pcp.prateleira (id_prateleira NUMBER, numero_prateleira NUMBER, corredor NUMBER, sequencial_produto NUMBER);
INSERT INTO zepra_pcp.prateleira VALUES (1, 1, 1, 902);
INSERT INTO zepra_pcp.prateleira VALUES (2, 1, 2, NULL);
CREATE TABLE zepra_pcp.item_prateleira (id_item_prateleira NUMBER, id_prateleira NUMBER, ordem NUMBER, id_lote_entrada NUMBER);
INSERT INTO zepra_pcp.item_prateleira VALUES (1, 1, 1, NULL);
INSERT INTO zepra_pcp.item_prateleira VALUES (2, 1, 2, NULL);
INSERT INTO zepra_pcp.item_prateleira VALUES (3, 2, 1, NULL);
CREATE TABLE zepra_pcp.lote_entrada_lote_abate (id_lote_entrada_lote_abate NUMBER, id_lote_entrada NUMBER, id_lote_abate NUMBER, quantidade_peca NUMBER);
CREATE SEQUENCE zepra_pcp.sq_lote_entrada_lote_abate;
CREATE TABLE zepra_pec.registro_abate (cracha VARCHAR2(20), data_abate DATE, codigo_empresa NUMBER, imprimiu NUMBER,
  segunda_via NUMBER, usuario_segunda_via VARCHAR2(30));
INSERT INTO zepra_pec.registro_abate VALUES ('ABCD01', TO_DATE('10/12/2026', 'DD/MM/YYYY'), 12, 1, 0, NULL);
INSERT INTO zepra_pec.registro_abate VALUES ('ABCD02', TO_DATE('10/12/2026', 'DD/MM/YYYY'), 12, 1, 0, NULL);
INSERT INTO zepra_pec.registro_abate VALUES ('XYZW01', TO_DATE('10/12/2026', 'DD/MM/YYYY'), 12, 0, 0, NULL);
CREATE ROLE zepra_user IDENTIFIED BY ABCDEFGHIJKLMNOPQRSTUVWXYZ123;

CREATE OR REPLACE PACKAGE zepra.pkg_zepra IS
  PROCEDURE set_empresa(p_empresa NUMBER);
  FUNCTION get_empresa RETURN NUMBER;
END pkg_zepra;
/
CREATE OR REPLACE PACKAGE BODY zepra.pkg_zepra IS
  v_empresa NUMBER;
  PROCEDURE set_empresa(p_empresa NUMBER) IS BEGIN v_empresa := p_empresa; END;
  FUNCTION get_empresa RETURN NUMBER IS BEGIN RETURN v_empresa; END;
END pkg_zepra;
/
CREATE OR REPLACE PROCEDURE zepra.set_nls_parameters IS
BEGIN
  EXECUTE IMMEDIATE 'ALTER SESSION SET NLS_DATE_FORMAT = ''DD/MM/YYYY''';
END;
/
CREATE OR REPLACE PACKAGE zepra.pkg_erro IS
  FUNCTION mensagem_erro(p_erro VARCHAR2) RETURN VARCHAR2;
END;
/
CREATE OR REPLACE PACKAGE BODY zepra.pkg_erro IS
  FUNCTION mensagem_erro(p_erro VARCHAR2) RETURN VARCHAR2 IS
  BEGIN
    IF INSTR(p_erro, 'ORA-00001') > 0 THEN RETURN 'Registro já cadastrado.'; END IF;
    RETURN p_erro;
  END;
END;
/
CREATE OR REPLACE PACKAGE zepra_fis.pkg_inconsistencia_contabil IS
  PROCEDURE grava_inconsistencia;
  PROCEDURE zera_inconsistencia;
END;
/
CREATE OR REPLACE PACKAGE BODY zepra_fis.pkg_inconsistencia_contabil IS
  v_gravadas NUMBER := 0;
  PROCEDURE grava_inconsistencia IS
  BEGIN
    v_gravadas := v_gravadas + 1;
    INSERT INTO zepra_fis.inconsistencia_contabilizacao VALUES (v_gravadas, 'conta sem centro de custo');
  END;
  PROCEDURE zera_inconsistencia IS BEGIN v_gravadas := 0; END;
END;
/
CREATE OR REPLACE PACKAGE zepra_ven.pkg_layout_exp IS
  PROCEDURE setar_data_utilizacao(p_id_layout_exp NUMBER);
END;
/
CREATE OR REPLACE PACKAGE BODY zepra_ven.pkg_layout_exp IS
  PROCEDURE setar_data_utilizacao(p_id_layout_exp NUMBER) IS
  BEGIN
    UPDATE zepra_ven.layout_exp SET data_utilizacao = SYSDATE WHERE id_layout_exp = p_id_layout_exp;
  END;
END;
/
CREATE OR REPLACE PACKAGE zepra_pcp.pkg_lote_entrada IS
  v_cancelando_impressao NUMBER := 0;
  v_motivo_nao_impressao VARCHAR2(400);
END;
/
CREATE OR REPLACE TRIGGER zepra_pcp.trg_lote_entrada_bd BEFORE DELETE ON zepra_pcp.lote_entrada FOR EACH ROW
BEGIN
  IF NVL(zepra_pcp.pkg_lote_entrada.v_cancelando_impressao, 0) = 1 THEN
    INSERT INTO zepra_pcp.lote_entrada_cancelado VALUES (:OLD.id_lote_entrada, zepra_pcp.pkg_lote_entrada.v_motivo_nao_impressao);
  END IF;
END;
/
CREATE OR REPLACE PACKAGE zepra_pcp.pkg_conta_corrente_lote IS
  PROCEDURE incluir(p_id_lote_entrada NUMBER, p_id_nota_saida NUMBER, p_id_item_nota_saida NUMBER, p_id_nota_entrada NUMBER,
                    p_id_item_nota_entrada NUMBER, p_id_ordem_venda NUMBER, p_sequencial_produto NUMBER,
                    p_codigo_almoxarifado NUMBER, p_numero_caixa VARCHAR2, p_data_producao DATE, p_peso NUMBER,
                    p_id_lote_origem NUMBER, p_tipo_movimento NUMBER, p_especie_movimento VARCHAR2, p_observacao VARCHAR2,
                    p_entrada_saida VARCHAR2, p_quantidade NUMBER);
END;
/
CREATE OR REPLACE PACKAGE BODY zepra_pcp.pkg_conta_corrente_lote IS
  PROCEDURE incluir(p_id_lote_entrada NUMBER, p_id_nota_saida NUMBER, p_id_item_nota_saida NUMBER, p_id_nota_entrada NUMBER,
                    p_id_item_nota_entrada NUMBER, p_id_ordem_venda NUMBER, p_sequencial_produto NUMBER,
                    p_codigo_almoxarifado NUMBER, p_numero_caixa VARCHAR2, p_data_producao DATE, p_peso NUMBER,
                    p_id_lote_origem NUMBER, p_tipo_movimento NUMBER, p_especie_movimento VARCHAR2, p_observacao VARCHAR2,
                    p_entrada_saida VARCHAR2, p_quantidade NUMBER) IS
  BEGIN
    INSERT INTO zepra_pcp.conta_corrente_lote VALUES (zepra_pcp.sq_conta_corrente_lote.NEXTVAL, p_id_lote_entrada,
      p_sequencial_produto, p_codigo_almoxarifado, p_numero_caixa, p_peso, p_entrada_saida, SYSDATE);
  END;
END;
/
)";

// Returned through a function so the schema text can be passed to SchemaTest as a template
// argument.
const char* corpusSchema() { return kSchema; }

class Corpus : public SchemaTest<corpusSchema> {
protected:
    // The session user is set before the base setup runs. The second-copy check later expects USER
    // to read back as ZEPRA.
    void SetUp() override {
        user_ = "zepra";
        SchemaTest::SetUp();
        // Company 12 is stored in package state, so get_empresa returns 12 in every test until a
        // test changes it. It is bound as a real number.
        exec(c(), "BEGIN ZEPRA.PKG_ZEPRA.SET_EMPRESA(:empresa); END;", {{"empresa", Value(12.0)}});
    }
};

// '*' is an ordinary character to LIKE, so the pattern matches only names that begin with the
// literal *BDE*. 'OUTRA*BDE*' does not match and must survive the delete.
TEST_F(Corpus, SessionHandOverAndConnectionSetUp) {  // DBSync and the data module's connect handler
    // Ordering by n_value puts the company row (1) before the language row (2).
    EXPECT_EQ("*BDE*DEFAULT COMPANY|12|1;*BDE*LANGUAGE|3|2",
              rowsText(c(), "select * from zepra.zepra_session where name like '*BDE*%' order by n_value"));
    // Oracle's optional FROM is left out, exactly as the hand-over code sends it.
    exec(c(), "delete zepra.zepra_session where name like '*BDE*%'");
    EXPECT_EQ("OUTRA*BDE*", rowsText(c(), "select name from zepra.zepra_session"));

    exec(c(), "SET ROLE ZEPRA_USER IDENTIFIED BY ABCDEFGHIJKLMNOPQRSTUVWXYZ123");
    // The session format is first set to ISO and then replaced by the procedure's dynamic ALTER
    // SESSION. The date literal below works only if the procedure's format won.
    exec(c(), "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD'");
    exec(c(), "BEGIN ZEPRA.SET_NLS_PARAMETERS; END;");
    // Setting company 13 replaces the 12 stored in package state by SetUp, and the next query
    // reads back 13.
    exec(c(), "BEGIN ZEPRA.PKG_ZEPRA.SET_EMPRESA(:empresa); END;", {{"empresa", Value(13.0)}});
    EXPECT_EQ("13", rowsText(c(), "select ZEPRA.PKG_ZEPRA.Get_Empresa EMPRESA from dual"));
    // In the day-first format the literal converts to note 100's entry date. Note 101 has a
    // different date, so exactly one row matches.
    EXPECT_EQ("1", rowsText(c(), "SELECT count(*) FROM zepra_mat.nota_entrada WHERE data_entrada = '03/12/2026'"));
}

TEST_F(Corpus, CommonRoutines) {
    // A quoted alias keeps its mixed case, "Data", as the reported column name.
    auto cur = c().prepare("SELECT SYSDATE \"Data\" FROM DUAL");
    cur->execute();
    ASSERT_TRUE(cur->fetch());
    EXPECT_EQ("Data", cur->columnName(0));
    EXPECT_EQ(ColumnKind::DateTime, cur->columnKind(0));
    // The date value reads back as a number; the test only checks that it is above a floor.
    EXPECT_GT(cur->column(0).asReal(), 46000.0);

    auto emp = c().prepare("select ZEPRA.PKG_ZEPRA.Get_Empresa EMPRESA from dual");
    emp->execute();
    ASSERT_TRUE(emp->fetch());
    // An unquoted alias is reported in upper case.
    EXPECT_EQ("EMPRESA", emp->columnName(0));
    EXPECT_EQ(12, emp->column(0).asInteger());

    // The sequence starts at 1 in each test (the slaughter-lot test depends on this too) and rises
    // by one per NEXTVAL.
    EXPECT_EQ("1", rowsText(c(), "SELECT zepra_pcp.sq_lote_entrada_lote_abate.NEXTVAL SEQUENCIAL FROM DUAL"));
    EXPECT_EQ("2", rowsText(c(), "SELECT zepra_pcp.sq_lote_entrada_lote_abate.NEXTVAL SEQUENCIAL FROM DUAL"));
    EXPECT_EQ("Frigorifico Doze",
              rowsText(c(), "select RAZAO_SOCIAL NOME from ZEPRA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa", {{"empresa", Value(12.0)}}));
    // A positional bind named "1" carries text that is compared with a NUMBER column. The doubled
    // apostrophe from the seed comes back as a single one.
    EXPECT_EQ("Treze O'Brien",
              rowsText(c(), "SELECT RAZAO_SOCIAL FROM ZEPRA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :1", {{"1", Value("13")}}));
    // The bind name is written in upper case while the statement uses lower case, so name matching
    // must ignore case. Leading and trailing blanks and newlines around the block must also be
    // accepted.
    exec(c(), " begin \n   zepra_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n end; ",
         {{"ID_LAYOUT_EXP", Value(5.0)}});
    // Only layout 5 exists, so a count of one shows the procedure stamped it.
    EXPECT_EQ("1", rowsText(c(), "SELECT count(*) FROM zepra_ven.layout_exp WHERE data_utilizacao IS NOT NULL"));
}

TEST_F(Corpus, ErrorTranslation) {
    // Key 12 already exists, so the insert breaks the primary key.
    std::string raw = errorOf(c(), "INSERT INTO zepra_fis.empresa VALUES (12, 'x')");
    // an unnamed key is named after its table and columns
    EXPECT_EQ("ORA-00001: unique constraint (ZEPRA_FIS.EMPRESA.CODIGO_EMPRESA) violated", raw);
    // mensagem_erro turns any text containing ORA-00001 into a fixed message and returns any other
    // text unchanged.
    auto cur = c().prepare("select zepra.pkg_erro.mensagem_erro(:1) mensagem from dual");
    cur->bind("1", Value(raw));
    cur->execute();
    ASSERT_TRUE(cur->fetch());
    EXPECT_EQ("MENSAGEM", cur->columnName(0));
    EXPECT_EQ("Registro já cadastrado.", cur->column(0).asText());

    // The package counter lives on between calls in the session, so the two rows get ids 1 and 2.
    exec(c(), "BEGIN  ZEPRA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;");
    exec(c(), "BEGIN  ZEPRA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;");
    EXPECT_EQ("2", rowsText(c(), "SELECT count(*) FROM ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO"));
    // The counter reset and the table delete run in one block, which leaves both counter and table
    // at zero.
    exec(c(), "BEGIN  ZEPRA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;");
    EXPECT_EQ("0", rowsText(c(), "SELECT count(*) FROM ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO"));
}

TEST_F(Corpus, LookupStatements) {  // the lookup dialogs and the supply screen's lookups
    const std::string caller =
        "SELECT /*PRG#7786*/ CODIGO_EMPRESA \"Código\", RAZAO_SOCIAL \"Razão Social\" FROM ZEPRA_FIS.EMPRESA";
    // The lookup dialog wraps the caller's query as a subquery and puts its filter and sort after
    // marker comments, using the accented quoted aliases as column names. Upper-cased, only TREZE
    // O'BRIEN contains O'B.
    std::string q = "SELECT * FROM (\n" + caller + "\n)\n/* Clausula WHERE */\nWHERE Upper(\"Razão Social\") LIKE '%O''B%' \n"
                    "/* Clausula ORDER BY */\nORDER BY \"Código\"";
    EXPECT_EQ("13|Treze O'Brien", rowsText(c(), q));
    // With no filter clause, both companies come back sorted by name: Frigorifico before Treze.
    q = "SELECT * FROM (\n" + caller + "\n)\n/* Clausula WHERE */\n/* Clausula ORDER BY */\nORDER BY \"Razão Social\"";
    EXPECT_EQ("12|Frigorifico Doze;13|Treze O'Brien", rowsText(c(), q));

    // Existence check: one row with the constant 1 when company 12 exists.
    EXPECT_EQ("1", rowsText(c(), "SELECT /*PRG#7786*/ 1 FROM ZEPRA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA",
                            {{"CODIGO_EMPRESA", Value("12")}}));
    // Joins company 12's parameter row to layout 5. The NULL prefix and extension columns print as
    // empty fields between bars.
    EXPECT_EQ("5|Material|||F|SELECT codigo_material, nome FROM zepra_mat.material WHERE codigo_material = :codigo_material|1|1",
              rowsText(c(),
                       "SELECT /*PRG#7786*/ L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO, L.SQL, L.ATIVO, L.NOVO_LAYOUT "
                       "FROM ZEPRA_MAT.PARAMETRO_MATERIAIS P, ZEPRA_VEN.LAYOUT_EXP L "
                       "WHERE P.ID_LAYOUT_ETQ_MATERIAL = L.ID_LAYOUT_EXP AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA",
                       {{"CODIGO_EMPRESA", Value("12")}}));
    // A fixed 'Nenhuma' row with id 0 takes its port from company 12's parameters (the company set
    // in SetUp). Each printer row follows, and the NULL batch command prints as empty.
    EXPECT_EQ("0|Nenhuma|LPT1|;1|Zebra 1|/dev/usb/lp0|",
              rowsText(c(), "select /*PRG#7786*/ 0 id_impressora, 'Nenhuma' nome, porta_impressao_etiquetas porta, null comando_lote "
                            "FROM zepra_mat.parametro_materiais WHERE codigo_empresa = zepra.pkg_zepra.get_empresa\n"
                            "union all\nselect id_impressora, nome, porta, comando_lote from zepra_mat.impressora"));
    // COUNT(1) OVER() repeats the total number of result rows on each row. Only note 5501 matches,
    // so it reads 1.
    EXPECT_EQ("100|5501|Fornecedor Sete|1",
              rowsText(c(), "SELECT /*PRG#7786*/ N.SEQUENCIAL_NOTA_ENTRADA, N.NOTA_ENTRADA, F.RAZAO_SOCIAL, COUNT(1) OVER() NOTAS "
                            "FROM ZEPRA_MAT.NOTA_ENTRADA N, ZEPRA_MAT.FORNECEDOR F WHERE N.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR "
                            "AND N.CODIGO_EMPRESA = :CODIGO_EMPRESA AND N.NOTA_ENTRADA = :NOTA_ENTRADA",
                            {{"CODIGO_EMPRESA", Value("12")}, {"NOTA_ENTRADA", Value("5501")}}));
}

TEST_F(Corpus, SupplyLabelMaterialQuery) {
    // The date window keeps note 100 and leaves out note 101. Each item quantity is truncated
    // before summing per material, and the outer SUM OVER() adds the group sums. Material 900
    // gives TRUNC(3.7) = 3, material 901 gives 2, and the total is 5.
    const std::string q =
        "SELECT /*PRG#7786*/ M.CODIGO_MATERIAL, SUM(TRUNC(I.QUANTIDADE)) QUANTIDADE, SUM(SUM(TRUNC(I.QUANTIDADE))) OVER() TOTAL_QUANTIDADE "
        "FROM ZEPRA_MAT.NOTA_ENTRADA N, ZEPRA_MAT.ITEM_ENTRADA I, ZEPRA_MAT.MATERIAL M "
        "WHERE I.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA_ENTRADA AND M.CODIGO_MATERIAL = I.CODIGO_MATERIAL "
        "AND N.CODIGO_EMPRESA = :CODIGO_EMPRESA AND N.DATA_ENTRADA BETWEEN '01/12/2026' AND '15/12/2026' "
        "GROUP BY M.CODIGO_MATERIAL ORDER BY M.CODIGO_MATERIAL";
    EXPECT_EQ("900|3|5;901|2|5", rowsText(c(), q, {{"CODIGO_EMPRESA", Value(12)}}));
    // Single-material fallback with a fixed zero quantity and a total of 1, bound here as an
    // integer.
    EXPECT_EQ("900|0|1", rowsText(c(), "SELECT /*PRG#7786*/ M.CODIGO_MATERIAL, 0 QUANTIDADE, 1 TOTAL_QUANTIDADE "
                                       "FROM ZEPRA_MAT.MATERIAL M WHERE M.CODIGO_MATERIAL = :CODIGO_MATERIAL",
                                  {{"CODIGO_MATERIAL", Value(900)}}));
}

TEST_F(Corpus, LayoutsAndTemplates) {  // the export layouts' line query and the ZPL templates
    // The resolution is stored as one character of text, and comes back as "2".
    EXPECT_EQ("2", rowsText(c(), " select B.RESOLUCAO_IMPRESSORA_ZEBRA \n   from zepra_pcp.parametro_balanca b \n"
                                 "  where b.codigo_empresa = :codigo_empresa \n    and b.estacao = :estacao ",
                            {{"codigo_empresa", Value(12.0)}, {"estacao", Value("EST01")}}));
    // Only the base template is filled; the NULL 300 dpi and 600 dpi columns print as empty.
    EXPECT_EQ("^XA^FD<<NOME>>^FS^XZ||",
              rowsText(c(), "SELECT L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, L.LAYOUT_ETIQUETA_600dpi \n  FROM ZEPRA_VEN.LAYOUT_EXP L \n"
                            " WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT_EXP \n   AND L.NOVO_LAYOUT = 1 ",
                            {{"ID_LAYOUT_EXP", Value(5.0)}}));
    // a line query over the layout's data query
    const std::string data = "SELECT codigo_material, nome FROM zepra_mat.material WHERE codigo_material = :codigo_material";
    // The line query wraps the layout's data query, and the bind inside the subquery still
    // resolves. 'Fita adesiva' has 12 characters, so RPAD adds 4 spaces to reach 16. LPAD turns
    // 900 into "0900".
    EXPECT_EQ("Fita adesiva    0900",
              rowsText(c(), "SELECT /*PRG #8214*/ RPAD(\"NOME\", 16, ' ') || LPAD(\"CODIGO_MATERIAL\", 4, '0') X1   FROM (" + data + ")",
                       {{"codigo_material", Value(900)}}));
}

TEST_F(Corpus, CancellationAndSecondCopies) {
    // Frees any shelf slot holding lot 1 before the lot is removed. In the seed every slot is
    // already empty.
    exec(c(), "UPDATE /*PRG #8214*/ zepra_pcp.item_prateleira SET id_lote_entrada = null WHERE id_lote_entrada = :id_lote_entrada",
         {{"id_lote_entrada", Value(1.0)}});
    // The reason contains a carriage return and must reach the log table unchanged through the
    // bind and the trigger.
    const std::string motivo = "05-Problemas ao gerar Etiqueta Testeira! \rORA-01400";
    // While the flag is 1, the delete trigger logs the removed lot with the reason. The flag is
    // reset both after the delete and in the handler, so a failed delete cannot leave it on for
    // later deletes in the session; raise then passes the error on.
    exec(c(),
         "begin\n  begin\n    zepra_pcp.pkg_lote_entrada.v_cancelando_impressao := 1;\n"
         "    zepra_pcp.pkg_lote_entrada.v_motivo_nao_impressao := :motivo;\n"
         "    delete from zepra_pcp.lote_entrada where id_lote_entrada = :id_lote_entrada;\n"
         "    zepra_pcp.pkg_lote_entrada.v_cancelando_impressao := 0;\n"
         "  exception when others then\n    zepra_pcp.pkg_lote_entrada.v_cancelando_impressao := 0;\n    raise;\n  end;\nend;",
         {{"motivo", Value(motivo)}, {"id_lote_entrada", Value(1.0)}});
    EXPECT_EQ("1|" + motivo, rowsText(c(), "SELECT id_lote_entrada, motivo FROM zepra_pcp.lote_entrada_cancelado"));
    // A commit issued from inside a PL/SQL block must be accepted.
    exec(c(), "Begin  commit; End;");

    // reprocessing of a box at lot registration, then its undo
    const char* reprocessa =
        "declare\n  cursor c_etiqueta is\n    select l.id_lote_entrada, l.sequencial_produto,\n"
        "           nvl(l.codigo_almoxarifado,m.codigo_almoxarifado) codigo_almoxarifado,\n"
        "           l.numero_caixa, l.data_producao, l.peso, l.tipo_movimento, l.especie_movimento\n"
        "      from zepra_pcp.lote_entrada l, zepra_ven.produto p, zepra_mat.material m\n"
        "     where l.id_lote_entrada = :id_lote_entrada\n       and p.sequencial_produto = l.sequencial_produto\n"
        "       and m.codigo_material = p.codigo_material;\n  r c_etiqueta%rowtype;\nbegin\n  open c_etiqueta;\n"
        "  fetch c_etiqueta into r;\n  if c_etiqueta%found then\n"
        "    update ZEPRA_PCP.LOTE_ENTRADA set REPROCESSAMENTO = 1, CANCELADO = 1 where ID_LOTE_ENTRADA = r.id_lote_entrada;\n"
        "    zepra_pcp.pkg_conta_corrente_lote.incluir(r.id_lote_entrada, NULL, NULL, NULL, NULL, NULL, r.sequencial_produto,\n"
        "      r.codigo_almoxarifado, r.numero_caixa, r.data_producao, r.peso, r.id_lote_entrada, r.tipo_movimento,\n"
        "      r.especie_movimento, NULL, 'S', 0);\n  end if;\n  close c_etiqueta;\nend;";
    // Lot 2 is found through product 902 and material 900. It has its own store 5, so NVL keeps 5
    // instead of the material's 11. One ledger row marked 'S' is written.
    exec(c(), reprocessa, {{"id_lote_entrada", Value(2.0)}});
    // Lot 99 does not exist: the cursor fetches nothing, so nothing is updated or inserted and no
    // error is raised.
    exec(c(), reprocessa, {{"id_lote_entrada", Value(99.0)}});
    // The ledger id is 1 because the ledger sequence is fresh in this test.
    EXPECT_EQ("1|2|902|5|CX2|20|S", rowsText(c(), "SELECT id_conta_corrente_lote, id_lote_entrada, sequencial_produto, "
                                                  "codigo_almoxarifado, numero_caixa, peso, entrada_saida FROM zepra_pcp.conta_corrente_lote"));
    // Undo: clear both flags, then delete the newest ledger row for the lot created today. The
    // window runs from midnight to 0.99999 of a day later.
    exec(c(),
         "begin\n  UPDATE ZEPRA_PCP.LOTE_ENTRADA SET REPROCESSAMENTO = 0, CANCELADO = 0 WHERE ID_LOTE_ENTRADA = :id_lote_entrada;\n"
         "  DELETE FROM zepra_pcp.conta_corrente_lote cc WHERE cc.id_conta_corrente_lote = (SELECT MAX(cc2.id_conta_corrente_lote)"
         " FROM zepra_pcp.conta_corrente_lote cc2 WHERE cc2.id_lote_entrada = :id_lote_entrada"
         " AND cc2.data_criacao BETWEEN trunc(SYSDATE) AND (trunc(SYSDATE)+0.99999));\nend;",
         {{"id_lote_entrada", Value(2.0)}});
    EXPECT_EQ("0", rowsText(c(), "SELECT count(*) FROM zepra_pcp.conta_corrente_lote"));
    EXPECT_EQ("0|0", rowsText(c(), "SELECT reprocessamento, cancelado FROM zepra_pcp.lote_entrada WHERE id_lote_entrada = 2"));

    // second copies: the rows of the badge's first four characters
    const char* segunda =
        "BEGIN\n  UPDATE ZEPRA_PEC.REGISTRO_ABATE SET SEGUNDA_VIA = 1, USUARIO_SEGUNDA_VIA = TRIM(USER)\n"
        "   WHERE SUBSTR(CRACHA,1,4) = SUBSTR(:CRACHA,1,4) AND DATA_ABATE = :DATA_ABATE AND CODIGO_EMPRESA = :CODIGO_EMPRESA"
        " AND NVL(IMPRIMIU,0) = 1;\n  IF SQL%NOTFOUND THEN\n    UPDATE ZEPRA_PEC.REGISTRO_ABATE SET IMPRIMIU = 1\n"
        "     WHERE SUBSTR(CRACHA,1,4) = SUBSTR(:CRACHA,1,4) AND DATA_ABATE = :DATA_ABATE AND CODIGO_EMPRESA = :CODIGO_EMPRESA;\n"
        "  END IF;\nEND;";
    // The date is read back as a number and bound with Value::date, so DATA_ABATE is compared date
    // to date.
    const double dia = query(c(), "SELECT TO_DATE('10/12/2026', 'DD/MM/YYYY') FROM dual")[0][0].asReal();
    // ABCD99 shares its first four characters with ABCD01 and ABCD02. Both are already printed, so
    // the first update marks them as second copies under the session user.
    exec(c(), segunda, {{"CRACHA", Value("ABCD99")}, {"DATA_ABATE", Value::date(dia)}, {"CODIGO_EMPRESA", Value(12.0)}});
    // XYZW01 has never been printed, so the first update matches nothing. SQL%NOTFOUND then sends
    // it to the second update, which only sets IMPRIMIU.
    exec(c(), segunda, {{"CRACHA", Value("XYZW")}, {"DATA_ABATE", Value::date(dia)}, {"CODIGO_EMPRESA", Value(12.0)}});
    EXPECT_EQ("ABCD01|1|1|ZEPRA;ABCD02|1|1|ZEPRA;XYZW01|1|0|",
              rowsText(c(), "SELECT cracha, imprimiu, segunda_via, usuario_segunda_via FROM zepra_pec.registro_abate ORDER BY cracha"));
}

TEST_F(Corpus, SlaughterLotsAndShelves) {
    const char* loteAbate =
        "BEGIN /*prg #8214*/\n  update zepra_pcp.lote_entrada_lote_abate set quantidade_peca = quantidade_peca + :quantidade_peca\n"
        "   where id_lote_entrada = :id_lote_entrada and id_lote_abate = :id_lote_abate;\n  if sql%notfound then\n"
        "    insert into zepra_pcp.lote_entrada_lote_abate (quantidade_peca, id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate)\n"
        "    values (:quantidade_peca, :id_lote_entrada_lote_abate, :id_lote_entrada, :id_lote_abate);\n  end if;\nEND;";
    // Lot 7, lot 7, lot 8: the first call inserts with id 1. The second finds that row and adds 2
    // to reach 4, so its drawn id 2 is never stored. The third inserts lot 8 with id 3.
    for (double lote : {7.0, 7.0, 8.0}) {
        double id = query(c(), "SELECT ZEPRA_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE.NEXTVAL SEQUENCIAL FROM DUAL")[0][0].asReal();
        exec(c(), loteAbate, {{"QUANTIDADE_PECA", Value(2.0)}, {"ID_LOTE_ENTRADA_LOTE_ABATE", Value(id)},
                              {"ID_LOTE_ENTRADA", Value(1.0)}, {"ID_LOTE_ABATE", Value(lote)}});
    }
    EXPECT_EQ("1|7|4;3|8|2", rowsText(c(), "SELECT id_lote_entrada_lote_abate, id_lote_abate, quantidade_peca "
                                            "FROM zepra_pcp.lote_entrada_lote_abate ORDER BY 1"));

    // For type 'P': if the highest-id slot on the product's shelf number is taken, the block picks
    // each shelf's lowest empty order. Otherwise it picks the empty slot whose order is one past
    // the highest taken order, or order 1 when none is taken. The chosen slot gets the lot of the
    // given box. Any other type skips straight to the commit.
    const char* prateleira =
        "declare\n"
        "  v_operacao boolean;\n"
        "  cursor c_cheia_produto is\n"
        "    select i.id_item_prateleira from zepra_pcp.item_prateleira i, zepra_pcp.prateleira pr\n"
        "     where i.id_prateleira = pr.id_prateleira and pr.sequencial_produto = :sequencial_produto\n"
        "       and i.id_item_prateleira = (select max(i2.id_item_prateleira) from zepra_pcp.item_prateleira i2, zepra_pcp.prateleira p2\n"
        "             where i2.id_prateleira = p2.id_prateleira and p2.numero_prateleira = pr.numero_prateleira\n"
        "               and p2.sequencial_produto = :sequencial_produto)\n"
        "       and i.id_lote_entrada is not null;\n"
        "  cursor c_min_produto is\n"
        "    select i.id_item_prateleira from zepra_pcp.item_prateleira i, zepra_pcp.prateleira pr,\n"
        "           (select p3.numero_prateleira, nvl(MIN(i3.ordem),0) proxima from zepra_pcp.item_prateleira i3, zepra_pcp.prateleira p3\n"
        "             where i3.id_prateleira = p3.id_prateleira and p3.sequencial_produto = :sequencial_produto\n"
        "               and i3.id_lote_entrada is null group by p3.numero_prateleira) x\n"
        "     where i.id_prateleira = pr.id_prateleira and pr.sequencial_produto = :sequencial_produto\n"
        "       and pr.numero_prateleira = x.numero_prateleira and i.ordem = x.proxima and i.id_lote_entrada is null\n"
        "     order by pr.corredor, pr.numero_prateleira;\n"
        "  cursor c_max_produto is\n"
        "    select i.id_item_prateleira from zepra_pcp.item_prateleira i, zepra_pcp.prateleira pr\n"
        "     where i.id_prateleira = pr.id_prateleira and pr.sequencial_produto = :sequencial_produto\n"
        "       and i.id_lote_entrada is null\n"
        "       and i.ordem = (select nvl(MAX(i4.ordem),0)+ 1 proxima from zepra_pcp.item_prateleira i4, zepra_pcp.prateleira p4\n"
        "             where i4.id_prateleira = p4.id_prateleira and p4.sequencial_produto = :sequencial_produto\n"
        "               and i4.id_lote_entrada is not null)\n"
        "     order by pr.corredor, pr.numero_prateleira;\n"
        "  r_slot c_min_produto%rowtype;\n"
        "begin\n"
        "  v_operacao := FALSE;\n"
        "  if :tipo_prateleira = 'P' then\n"
        "    open c_cheia_produto;\n"
        "    fetch c_cheia_produto into r_slot;\n"
        "    if c_cheia_produto%found then\n"
        "      close c_cheia_produto;\n"
        "      open c_min_produto;\n      fetch c_min_produto into r_slot;\n"
        "      v_operacao := c_min_produto%found;\n      close c_min_produto;\n"
        "    else\n"
        "      close c_cheia_produto;\n"
        "      open c_max_produto;\n      fetch c_max_produto into r_slot;\n"
        "      v_operacao := c_max_produto%found;\n      close c_max_produto;\n"
        "    end if;\n"
        "    if v_operacao then\n"
        "      update zepra_pcp.item_prateleira set id_lote_entrada =\n"
        "        (select le.id_lote_entrada from zepra_pcp.lote_entrada le where le.numero_caixa = :numero_caixa)\n"
        "       where id_item_prateleira = r_slot.id_item_prateleira;\n"
        "    end if;\n"
        "  end if;\n"
        "  commit;\n"
        "end;";
    // Slot 2 is empty, so the max path runs: no order is taken yet, NVL gives 0 + 1 = 1, and slot
    // 1 gets lot 1 (box CX1).
    exec(c(), prateleira, {{"tipo_prateleira", Value("P")}, {"sequencial_produto", Value(902.0)}, {"numero_caixa", Value("CX1")}});
    // Slot 2 is still empty, so the max path runs again: order 1 is taken, 1 + 1 = 2, and slot 2
    // gets lot 2 (box CX2).
    exec(c(), prateleira, {{"tipo_prateleira", Value("P")}, {"sequencial_produto", Value(902.0)}, {"numero_caixa", Value("CX2")}});
    // Type 'X' skips every cursor and only commits, so nothing changes.
    exec(c(), prateleira, {{"tipo_prateleira", Value("X")}, {"sequencial_produto", Value(902.0)}, {"numero_caixa", Value("CX2")}});
    // Slot 3 is on shelf 2, which has no product, so it stays empty.
    EXPECT_EQ("1|1;2|2;3|", rowsText(c(), "SELECT id_item_prateleira, id_lote_entrada FROM zepra_pcp.item_prateleira ORDER BY 1"));
    // every slot taken: nothing assigned, the block still succeeds
    EXPECT_EQ("", errorOf(c(), prateleira, {{"tipo_prateleira", Value("P")}, {"sequencial_produto", Value(902.0)},
                                            {"numero_caixa", Value("CX1")}}));
}

}  // namespace
}  // namespace oracle::testing
