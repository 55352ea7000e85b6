// The ZEPRA database on the embedded engine: installation, stored objects called as the plug-in
// calls them, and the tables and columns the plug-in's statements use.

#include "platform/oracle/engine.h"
#include "platform/oracle/schema/install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The same value the creation tests use, valid under the installer's password rules.
const std::string kRolePassword = "ROLEPWDFORTESTS0123456789ABCD";

using Binds = std::vector<std::pair<std::string, oracle::Value>>;
using Row = std::vector<oracle::Value>;

// create = true lets the same helper open a new empty file or a copied database.
std::shared_ptr<oracle::Connection> openDb(const fs::path& path)
{
    oracle::OpenOptions options;
    options.user = "zepra";
    options.create = true;
    return oracle::Connection::open(path.string(), options);
}

// Each bind is applied by name before execute.
void exec(oracle::Connection& c, const std::string& sql, const Binds& binds = {})
{
    auto cursor = c.prepare(sql);
    for (const auto& [name, value] : binds)
        cursor->bind(name, value);
    cursor->execute();
}

// Every row is fetched, with all of its columns, as Values.
std::vector<Row> query(oracle::Connection& c, const std::string& sql, const Binds& binds = {})
{
    auto cursor = c.prepare(sql);
    for (const auto& [name, value] : binds)
        cursor->bind(name, value);
    cursor->execute();
    std::vector<Row> rows;
    while (cursor->fetch()) {
        Row row;
        for (int i = 0; i < cursor->columnCount(); ++i)
            row.push_back(cursor->column(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Throws when the query gives no row or no column, so a test fails loudly instead of reading an
// absent value.
oracle::Value scalar(oracle::Connection& c, const std::string& sql, const Binds& binds = {})
{
    auto rows = query(c, sql, binds);
    if (rows.empty() || rows.front().empty())
        throw std::runtime_error("no row from: " + sql);
    return rows.front().front();
}

// Used for any integer-valued first column, such as company codes and NEXTVAL, not only COUNT
// results.
long long count(oracle::Connection& c, const std::string& sql, const Binds& binds = {})
{
    return scalar(c, sql, binds).asInteger();
}

// Returns "" on success and the engine's message otherwise. Only oracle::Error is caught; other
// exceptions still fail the test.
std::string errorOf(oracle::Connection& c, const std::string& sql, const Binds& binds = {})
{
    try {
        exec(c, sql, binds);
    } catch (const oracle::Error& e) {
        return e.what();
    }
    return {};
}

// Makes a unique folder under the system temp directory and removes the whole tree on destruction,
// ignoring errors.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "zepra_schema_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// One database with schema and demo data is built per run; each test works on its own copy.
class DemoDb : public ::testing::Test {
protected:
    // The schema and demo database are built once for the whole suite. The master's connection is
    // closed when c goes out of scope, before any test copies the file.
    static void SetUpTestSuite()
    {
        master_ = new TempDir;
        auto c = openDb(master_->path() / "master.db");
        schema::installSchema(*c, kRolePassword);
        schema::installDemo(*c);
    }
    static void TearDownTestSuite()
    {
        delete master_;
        master_ = nullptr;
    }
    // Each test opens its own copy, so the changes one test makes are never seen by another.
    void SetUp() override
    {
        path_ = dir_.path() / "zepra.db";
        // The engine may keep recent pages in its write-ahead log: copy it along.
        for (const char* suffix : {"", "-wal"})
            if (fs::exists(master_->path() / (std::string("master.db") + suffix)))
                fs::copy_file(master_->path() / (std::string("master.db") + suffix), path_.string() + suffix);
        db_ = openDb(path_);
    }

    oracle::Connection& db() { return *db_; }
    // Opens a new, separate connection on the same file, for state kept per connection.
    std::shared_ptr<oracle::Connection> second() { return openDb(path_); }

    static TempDir* master_;
    TempDir dir_;
    fs::path path_;
    std::shared_ptr<oracle::Connection> db_;
};

TempDir* DemoDb::master_ = nullptr;

}  // namespace

// Order of the checks: demo refused without schema, schema installed, second init refused. Then
// the demo is installed and a second demo is refused without changing the company count.
TEST(SchemaInstall, InitThenDemoOnAnEmptyFileAndClearRefusalsOnASecondRun)
{
    TempDir dir;
    auto c = openDb(dir.path() / "new.db");
    EXPECT_FALSE(schema::isSchemaInstalled(*c));

    try {
        schema::installDemo(*c);
        FAIL() << "demo data went into a database without schema";
    } catch (const schema::InstallError& e) {
        EXPECT_STREQ("database not initialised: run --init first", e.what());
    }

    schema::installSchema(*c, kRolePassword);
    EXPECT_TRUE(schema::isSchemaInstalled(*c));
    EXPECT_FALSE(schema::isDemoInstalled(*c));
    try {
        schema::installSchema(*c, kRolePassword);
        FAIL() << "second --init accepted";
    } catch (const schema::InstallError& e) {
        EXPECT_STREQ("database already initialised", e.what());
    }

    schema::installDemo(*c);
    EXPECT_TRUE(schema::isDemoInstalled(*c));
    const long long companies = count(*c, "SELECT COUNT(1) FROM ZEPRA_FIS.EMPRESA");
    try {
        schema::installDemo(*c);
        FAIL() << "second --demo accepted";
    } catch (const schema::InstallError& e) {
        EXPECT_STREQ("demo data already present", e.what());
    }
    EXPECT_EQ(companies, count(*c, "SELECT COUNT(1) FROM ZEPRA_FIS.EMPRESA"));

    // A reopened file keeps everything, stored objects included.
    c.reset();
    c = openDb(dir.path() / "new.db");
    EXPECT_TRUE(schema::isSchemaInstalled(*c));
    // Get_Empresa still answering 1 after the reopen shows the stored package persisted with the
    // tables.
    EXPECT_EQ(1, count(*c, "select ZEPRA.PKG_ZEPRA.Get_Empresa EMPRESA from dual"));
}

// Each bad password runs on a fresh database. Afterwards, neither the session table nor the role
// may exist.
TEST(SchemaInstall, RolePasswordThatCouldChangeTheStatementIsRefusedBeforeAnythingIsCreated)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "role password must have 1 to 30 characters"},
        {std::string(31, 'A'), "role password must have 1 to 30 characters"},
        {"ABC DEF", "role password may hold only letters and digits"},
        {"ABC; DROP TABLE X", "role password may hold only letters and digits"},
        {"ABC'--", "role password may hold only letters and digits"},
        {"SENHA\xC3\x87", "role password may hold only letters and digits"},
        {"1ABCDEF", "role password must begin with a letter"},
    };
    for (const auto& [password, message] : cases) {
        TempDir dir;
        auto c = openDb(dir.path() / "new.db");
        try {
            schema::installSchema(*c, password);
            ADD_FAILURE() << "accepted: " << password;
        } catch (const schema::InstallError& e) {
            EXPECT_EQ(message, e.what()) << password;
        }
        // Nothing was created, not even the role.
        EXPECT_NE("", errorOf(*c, "SELECT COUNT(1) FROM ZEPRA.ZEPRA_SESSION")) << password;
        // With no role created, enabling it must fail even with the valid test password.
        EXPECT_NE("", errorOf(*c, "SET ROLE ZEPRA_USER IDENTIFIED BY " + kRolePassword)) << password;
    }
}

// The scripts are sorted by name and begin with "10_zepra.sql". None of them contains the test
// password, so the role password can come only from the caller.
TEST(SchemaInstall, ScriptsAreEmbeddedInOrder)
{
    std::vector<std::string> names;
    for (const auto& s : schema::schemaScripts()) {
        names.emplace_back(s.name);
        EXPECT_FALSE(s.text.empty()) << s.name;
    }
    ASSERT_FALSE(names.empty());
    EXPECT_EQ("10_zepra.sql", names.front());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    ASSERT_FALSE(schema::demoScripts().empty());
    for (const auto& s : schema::schemaScripts())
        EXPECT_EQ(std::string_view::npos, s.text.find(kRolePassword)) << s.name;
}

TEST_F(DemoDb, RoleIsEnabledWithItsPasswordOnlyAndTheStatementCanCarryIt)
{
    // The right password enables the role; the wrong one must give ORA-01979.
    EXPECT_NO_THROW(exec(db(), "SET ROLE ZEPRA_USER IDENTIFIED BY " + kRolePassword));
    const std::string wrong = errorOf(db(), "SET ROLE ZEPRA_USER IDENTIFIED BY WRONGPASSWORD123");
    EXPECT_NE(std::string::npos, wrong.find("ORA-01979")) << wrong;
    // Not stored in clear: the database file does not contain the password.
    db_.reset();
    std::string bytes;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        std::FILE* f = std::fopen(entry.path().c_str(), "rb");
        ASSERT_NE(nullptr, f);
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, n);
        std::fclose(f);
    }
    EXPECT_EQ(std::string::npos, bytes.find(kRolePassword));
}

TEST_F(DemoDb, SetNlsParametersMakesDayMonthYearTextConvertToDates)
{
    // A session date format is set first, so a successful conversion below shows that
    // SET_NLS_PARAMETERS changed it to day/month/year.
    exec(db(), "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD'");
    exec(db(), "BEGIN ZEPRA.SET_NLS_PARAMETERS; END;");
    EXPECT_EQ("2026-12-31", scalar(db(), "SELECT TO_CHAR(TO_DATE('31/12/2026'), 'YYYY-MM-DD') D FROM DUAL").asText());
    // The supply screen compares entry dates with dd/mm/yyyy literals.
    const std::string today = scalar(db(), "SELECT TO_CHAR(SYSDATE, 'DD/MM/YYYY') D FROM DUAL").asText();
    // Relies on demo note 7 being dated today; its date is compared with dd/mm/yyyy text on both
    // ends of BETWEEN.
    EXPECT_EQ(1, count(db(), "SELECT COUNT(1) FROM ZEPRA_MAT.NOTA_ENTRADA N WHERE N.SEQUENCIAL_NOTA_ENTRADA = 7 "
                             "AND N.DATA_ENTRADA BETWEEN '" + today + "' AND '" + today + "'"));
}

// Company 1 is the demo default. Each connection keeps the value it set: db gets 2, other gets 3,
// and a third fresh connection still sees 1.
TEST_F(DemoDb, CurrentCompanyIsKeptPerConnection)
{
    auto other = second();
    const std::string get = "select ZEPRA.PKG_ZEPRA.Get_Empresa EMPRESA from dual";
    EXPECT_EQ(1, count(db(), get)) << "the default company of the demo";
    exec(db(), "BEGIN ZEPRA.PKG_ZEPRA.SET_EMPRESA(:empresa); END;", {{"empresa", oracle::Value(2.0)}});
    exec(*other, "BEGIN ZEPRA.PKG_ZEPRA.SET_EMPRESA(:empresa); END;", {{"empresa", oracle::Value(3.0)}});
    EXPECT_EQ(2, count(db(), get));
    EXPECT_EQ(3, count(*other, get));
    EXPECT_EQ(1, count(*second(), get));
    // The printer list of the supply screen filters by it.
    EXPECT_EQ("LPT1", scalar(db(), "select porta_impressao_etiquetas FROM zepra_mat.parametro_materiais "
                                   "WHERE codigo_empresa = zepra.pkg_zepra.get_empresa").asText());
    // Setting NULL clears the current company, and Get_Empresa then returns NULL.
    exec(db(), "BEGIN ZEPRA.PKG_ZEPRA.SET_EMPRESA(NULL); END;");
    EXPECT_TRUE(scalar(db(), get).isNull());
}

TEST_F(DemoDb, ErrorTextsBecomeUserMessages)
{
    struct Case {
        const char* raw;
        const char* expected;  // nullptr: NULL
    };
    // Each raw engine text maps to the message the user sees. An unknown text comes back
    // unchanged, and an empty one gives NULL.
    const Case cases[] = {
        {"ORA-00001: unique constraint (ZEPRA_PCP.PK_LOTE_ENTRADA) violated", "Caixa já registrada no estoque."},
        {"ORA-00001: unique constraint (ZEPRA_MAT.PK_MATERIAL) violated", "Registro já cadastrado."},
        {"ORA-02291: integrity constraint (ZEPRA_MAT.FK_ITEM_ENTRADA_MATERIAL) violated - parent key not found",
         "Material não cadastrado."},
        {"ORA-02292: integrity constraint (ZEPRA_MAT.FK_ITEM_ENTRADA_NOTA) violated - child record found",
         "Registro possui dependentes e não pode ser excluído."},
        {"ORA-01722: invalid number", "Número inválido."},
        {"ORA-20001: Saldo insuficiente para a baixa", "Saldo insuficiente para a baixa"},
        {"ORA-00942: table or view does not exist", "table or view does not exist"},
        {"General SQL error.\nORA-01400: cannot insert NULL", "Campo obrigatório não informado."},
        {"Sequence ZEPRA_PCP.SQ_X não existe!", "Sequence ZEPRA_PCP.SQ_X não existe!"},
        {"ORA-1234 sem código completo", "ORA-1234 sem código completo"},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const oracle::Value v = scalar(db(), "select zepra.pkg_erro.mensagem_erro(:1) mensagem from dual",
                                       {{"1", oracle::Value(std::string(c.raw))}});
        if (c.expected == nullptr)
            EXPECT_TRUE(v.isNull()) << c.raw;
        else
            EXPECT_EQ(c.expected, v.asText()) << c.raw;
    }
}

TEST_F(DemoDb, ARealConstraintErrorOfTheEngineTranslates)
{
    // Box 2 already exists in the demo data, so this insert makes the engine raise its own
    // unique-constraint error.
    const std::string raw = errorOf(db(), "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA) VALUES (2, 'X')");
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ("Caixa já registrada no estoque.",
              scalar(db(), "select zepra.pkg_erro.mensagem_erro(:1) mensagem from dual", {{"1", oracle::Value(raw)}}).asText())
        << raw;
}

// grava records the accounting failures this connection has seen. zera clears them, and the block
// also deletes the table's rows.
TEST_F(DemoDb, FailedAccountingInconsistenciesAreRecordedThenCleared)
{
    const std::string grava = "BEGIN  ZEPRA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;";
    const std::string zera = "BEGIN  ZEPRA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;";
    const std::string rows = "SELECT COUNT(1) FROM ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO";

    // Nothing failed yet: recording records nothing; a company without faults passes the check.
    exec(db(), grava);
    EXPECT_EQ(0, count(db(), rows));
    // Company 1 has no faults, so the check passes. Company 3 fails with ORA-20100 naming
    // CTB_ONLINE.
    EXPECT_EQ("", errorOf(db(), "BEGIN ZEPRA_FIS.PKG_INCONSISTENCIA_CONTABIL.VALIDA_CONTABILIZACAO(1); END;"));

    const std::string failure = errorOf(db(), "BEGIN ZEPRA_FIS.PKG_INCONSISTENCIA_CONTABIL.VALIDA_CONTABILIZACAO(3); END;");
    EXPECT_NE(std::string::npos, failure.find("CTB_ONLINE")) << failure;
    EXPECT_NE(std::string::npos, failure.find("ORA-20100")) << failure;

    exec(db(), grava);
    auto recorded = query(db(), "SELECT i.*, substr(i.DESCRICAO_ERRO, 1, 250) DESCRICAO "
                                "FROM ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO i ORDER BY DATA, ESPECIE");
    // The one failure of company 3 is recorded as two rows, and the first column of the first row
    // is 3.
    ASSERT_EQ(2u, recorded.size());
    EXPECT_EQ(3, recorded[0][0].asInteger());
    EXPECT_NE(std::string::npos, recorded[0][5].asText().find("Depósito de Insumos"));
    // Another connection does not record the failure of this one.
    auto other = second();
    // The other connection has seen no failure, so its grava adds nothing and the count stays 2.
    exec(*other, grava);
    EXPECT_EQ(2, count(db(), rows));

    exec(db(), zera);
    EXPECT_EQ(0, count(db(), rows));
    exec(db(), grava);
    // After zera, recording again adds nothing, because the failure was forgotten along with the
    // rows.
    EXPECT_EQ(0, count(db(), rows)) << "the failure was cleared";
}

TEST_F(DemoDb, LayoutUseIsStamped)
{
    const double before = scalar(db(), "SELECT SYSDATE FROM DUAL").asReal();
    // The block names :id_layout_exp in lower case while the bind is given in upper case, so a
    // match needs bind names compared without case.
    exec(db(), " begin \n   zepra_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n end; ",
         {{"ID_LAYOUT_EXP", oracle::Value(1.0)}});
    const double after = scalar(db(), "SELECT SYSDATE FROM DUAL").asReal();
    const oracle::Value stamp = scalar(db(), "SELECT DATA_UTILIZACAO FROM ZEPRA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 1");
    ASSERT_FALSE(stamp.isNull());
    // SYSDATE read before and after the call brackets the stamp. Layout 2 must keep its NULL.
    EXPECT_GE(stamp.asReal(), before);
    EXPECT_LE(stamp.asReal(), after);
    EXPECT_TRUE(scalar(db(), "SELECT DATA_UTILIZACAO FROM ZEPRA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 2").isNull());
}

namespace {
// The cancellation block of the label generator, as the database receives it.
const char* kCancelaLoteEntrada =
    "begin\n"
    "  begin\n"
    "    zepra_pcp.pkg_lote_entrada.v_cancelando_impressao := 1;\n"
    "    zepra_pcp.pkg_lote_entrada.v_motivo_nao_impressao := :motivo;\n"
    "    delete from zepra_pcp.lote_entrada where id_lote_entrada = :id_lote_entrada;\n"
    "    zepra_pcp.pkg_lote_entrada.v_cancelando_impressao := 0;\n"
    "  exception when others then\n"
    "    zepra_pcp.pkg_lote_entrada.v_cancelando_impressao := 0;\n"
    "    raise;\n"
    "  end;\n"
    "end;";
}  // namespace

TEST_F(DemoDb, DeletingACancelledBoxRecordsItsReasonWithTheCarriageReturn)
{
    // The carriage return inside the reason must reach the cancelled-box row byte for byte.
    const std::string motivo = "05-Problemas ao gerar Etiqueta Testeira! \rORA-01400: cannot insert NULL";
    exec(db(), kCancelaLoteEntrada, {{"motivo", oracle::Value(motivo)}, {"id_lote_entrada", oracle::Value(3.0)}});

    EXPECT_EQ(0, count(db(), "SELECT COUNT(1) FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = 3"));
    auto rows = query(db(), "SELECT ID_LOTE_ENTRADA, NUMERO_CAIXA, MOTIVO, DATA_CANCELAMENTO FROM ZEPRA_PCP.LOTE_ENTRADA_CANCELADO");
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(3, rows[0][0].asInteger());
    EXPECT_EQ("90000002012", rows[0][1].asText());
    EXPECT_EQ(motivo, rows[0][2].asText());
    EXPECT_FALSE(rows[0][3].isNull());

    // The flag went back to 0: an ordinary delete is not recorded as a cancelled print.
    exec(db(), "DELETE zepra_pcp.lote_entrada WHERE id_lote_entrada = 2");
    EXPECT_EQ(1, count(db(), "SELECT COUNT(1) FROM ZEPRA_PCP.LOTE_ENTRADA_CANCELADO"));
    // The flags belong to the session that set them.
    exec(db(), "BEGIN zepra_pcp.pkg_lote_entrada.v_cancelando_impressao := 1; "
               "zepra_pcp.pkg_lote_entrada.v_motivo_nao_impressao := '04-Falha na impressão'; END;");
    // The flags are set on db, but this delete runs on another connection, where they are still 0,
    // so nothing is recorded.
    exec(*second(), "DELETE zepra_pcp.lote_entrada WHERE id_lote_entrada = 4");
    EXPECT_EQ(1, count(db(), "SELECT COUNT(1) FROM ZEPRA_PCP.LOTE_ENTRADA_CANCELADO"));
    // The same flags on their own connection do record the deletion, with the reason set.
    exec(db(), "DELETE zepra_pcp.lote_entrada WHERE id_lote_entrada = 1");
    EXPECT_EQ("04-Falha na impressão",
              scalar(db(), "SELECT MOTIVO FROM ZEPRA_PCP.LOTE_ENTRADA_CANCELADO WHERE ID_LOTE_ENTRADA = 1").asText());
}

TEST_F(DemoDb, ReprocessingPostsALotAccountMovementAndTheUndoRemovesOnlyTodaysLatest)
{
    // The reprocessing block of the lot registration (older box 4, product 902).
    const char* reprocessa =
        "declare\n"
        "  cursor c_etiqueta is\n"
        "    select l.id_lote_entrada, l.sequencial_produto,\n"
        "           nvl(l.codigo_almoxarifado, m.codigo_almoxarifado) codigo_almoxarifado,\n"
        "           l.numero_caixa, l.data_producao, l.peso, l.tipo_movimento, l.especie_movimento\n"
        "      from zepra_pcp.lote_entrada l, zepra_ven.produto p, zepra_mat.material m\n"
        "     where l.id_lote_entrada = :id_lote_entrada\n"
        "       and p.sequencial_produto = l.sequencial_produto\n"
        "       and m.codigo_material = p.codigo_material;\n"
        "begin\n"
        "  for r in c_etiqueta loop\n"
        "    update ZEPRA_PCP.LOTE_ENTRADA set REPROCESSAMENTO = 1, CANCELADO = 1\n"
        "     where ID_LOTE_ENTRADA = r.id_lote_entrada;\n"
        "    zepra_pcp.pkg_conta_corrente_lote.incluir(r.id_lote_entrada, NULL, NULL, NULL, NULL, NULL,\n"
        "        r.sequencial_produto, r.codigo_almoxarifado, r.numero_caixa, r.data_producao, r.peso,\n"
        "        r.id_lote_entrada, r.tipo_movimento, r.especie_movimento, NULL, 'S', 0);\n"
        "  end loop;\n"
        "end;";
    const double before = scalar(db(), "SELECT SYSDATE FROM DUAL").asReal();
    // The cursor joins the lot to its product and material and falls back to the material's
    // storeroom. For box 4 the demo gives product 902, storeroom 11, weight 18.25. The block marks
    // the box cancelled and posts an 'S' movement.
    exec(db(), reprocessa, {{"id_lote_entrada", oracle::Value(4.0)}});

    auto moves = query(db(), "SELECT ENTRADA_SAIDA, SEQUENCIAL_PRODUTO, CODIGO_ALMOXARIFADO, NUMERO_CAIXA, PESO, "
                             "ID_LOTE_ORIGEM, ESPECIE_MOVIMENTO, DATA_CRIACAO, USUARIO_CRIACAO "
                             "FROM ZEPRA_PCP.CONTA_CORRENTE_LOTE WHERE ID_LOTE_ENTRADA = 4 ORDER BY ID_CONTA_CORRENTE_LOTE");
    // Box 4 had one demo movement, the 'E' entry, so the new 'S' is the second by ID.
    ASSERT_EQ(2u, moves.size());
    const Row& out = moves[1];
    EXPECT_EQ("S", out[0].asText());
    EXPECT_EQ(902, out[1].asInteger());
    EXPECT_EQ(11, out[2].asInteger());
    EXPECT_EQ("90000003012", out[3].asText());
    EXPECT_DOUBLE_EQ(18.25, out[4].asReal());
    EXPECT_EQ(4, out[5].asInteger());
    EXPECT_EQ("PRD", out[6].asText());
    EXPECT_GE(out[7].asReal(), before);
    EXPECT_LE(out[7].asReal(), scalar(db(), "SELECT SYSDATE FROM DUAL").asReal());
    EXPECT_EQ("ZEPRA", out[8].asText());
    EXPECT_EQ(1, count(db(), "SELECT CANCELADO FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = 4"));

    // A box that does not exist changes nothing.
    exec(db(), reprocessa, {{"id_lote_entrada", oracle::Value(999.0)}});
    EXPECT_EQ(3, count(db(), "SELECT COUNT(1) FROM ZEPRA_PCP.CONTA_CORRENTE_LOTE"));

    // The cancellation of the reprocessing: only today's latest movement of the box goes.
    exec(db(),
         "begin\n"
         "  update ZEPRA_PCP.LOTE_ENTRADA set REPROCESSAMENTO = 0, CANCELADO = 0 where ID_LOTE_ENTRADA = :id_lote_entrada;\n"
         "  delete from zepra_pcp.conta_corrente_lote cc\n"
         "   where cc.id_conta_corrente_lote =\n"
         "         (select max(cc2.id_conta_corrente_lote) from zepra_pcp.conta_corrente_lote cc2\n"
         "           where cc2.id_lote_entrada = :id_lote_entrada\n"
         "             and cc2.data_criacao BETWEEN trunc(SYSDATE) AND (trunc(SYSDATE)+0.99999));\n"
         "end;",
         {{"id_lote_entrada", oracle::Value(4.0)}});
    auto left = query(db(), "SELECT ENTRADA_SAIDA FROM ZEPRA_PCP.CONTA_CORRENTE_LOTE WHERE ID_LOTE_ENTRADA = 4");
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ("E", left[0][0].asText()) << "the movement of yesterday stays";
    EXPECT_EQ(0, count(db(), "SELECT CANCELADO FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = 4"));
}

TEST_F(DemoDb, LotAccountRefusesAMovementThatIsNeitherInNorOut)
{
    // 'X' in the in/out argument is neither 'E' nor 'S', and incluir refuses it with ORA-20200
    // before inserting.
    const std::string error = errorOf(db(),
        "BEGIN zepra_pcp.pkg_conta_corrente_lote.incluir(4, NULL, NULL, NULL, NULL, NULL, 902, 11, 'X', SYSDATE, 1, 4, 1, 'PRD', NULL, 'X', 0); END;");
    EXPECT_NE(std::string::npos, error.find("ORA-20200")) << error;
    EXPECT_EQ(2, count(db(), "SELECT COUNT(1) FROM ZEPRA_PCP.CONTA_CORRENTE_LOTE"));
}

TEST_F(DemoDb, ProductionOrderStateFromItsHistory)
{
    // The state is worked out from each order's history rows. ID 999 has none and reads as not
    // started.
    const std::pair<double, const char*> cases[] = {
        {1, "Iniciada"}, {2, "Iniciada"}, {3, "Não Iniciada"}, {4, "Finalizada"}, {999, "Não Iniciada"}};
    const std::string sql = "select substr(zepra_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(:id_tabela_pcp),1,30) situacao from dual";
    for (const auto& [id, state] : cases)
        EXPECT_EQ(state, scalar(db(), sql, {{"id_tabela_pcp", oracle::Value(id)}}).asText()) << id;
    // A new 'P' history row for order 1 turns its state from "Iniciada" to "Pausada".
    exec(db(), "INSERT INTO ZEPRA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP, ID_TABELA_PCP, DATA_HORA, OPERACAO) "
               "VALUES (ZEPRA_PCP.SQ_HISTORICO_HORAS_TABELA_PCP.NEXTVAL, 1, SYSDATE, 'P')");
    EXPECT_EQ("Pausada", scalar(db(), sql, {{"id_tabela_pcp", oracle::Value(1.0)}}).asText());
}

TEST_F(DemoDb, SessionRowsWrittenByOneConnectionAreReadAndDeletedByAnother)
{
    auto host = second();
    // Rows written on one connection are shared by all connections on the file, unlike package
    // state.
    exec(*host, "INSERT INTO ZEPRA.ZEPRA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('*BDE*LANGUAGE', '3', 2)");
    exec(*host, "INSERT INTO ZEPRA.ZEPRA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('*BDE*SERVER NAME', 'zepra.db', 1)");
    exec(*host, "INSERT INTO ZEPRA.ZEPRA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('OUTRA', 'x', 0)");

    // Ordering by n_value puts SERVER NAME (1) before LANGUAGE (2). The LIKE matches only the two
    // "*BDE*" rows.
    auto rows = query(db(), "select * from zepra.zepra_session where name like '*BDE*%' order by n_value");
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ("*BDE*SERVER NAME", rows[0][0].asText());
    EXPECT_EQ("*BDE*LANGUAGE", rows[1][0].asText());
    exec(db(), "delete zepra.zepra_session where name like '*BDE*%'");
    // The delete matched only the "*BDE*" rows, so 'OUTRA' remains as the one row.
    EXPECT_EQ(1, count(*host, "SELECT COUNT(1) FROM ZEPRA.ZEPRA_SESSION"));
}

// Each read takes a new value even across connections: b, read on a new connection after a, must
// be larger.
TEST_F(DemoDb, SequencesHandOutANewNumberPerRead)
{
    for (const char* seq : {"ZEPRA_PCP.SQ_NUMERO_CAIXA", "zepra_pcp.sq_lote_entrada", "ZEPRA_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE",
                            "zepra_pcp.sq_producao_automatica"}) {
        const std::string sql = std::string("SELECT ") + seq + ".NEXTVAL SEQUENCIAL FROM DUAL";
        const long long a = count(db(), sql);
        const long long b = count(*second(), sql);
        EXPECT_LT(a, b) << seq;
    }
    // Lot entries drawn from the sequence do not collide with the demo boxes.
    EXPECT_GT(count(db(), "SELECT zepra_pcp.sq_lote_entrada.NEXTVAL FROM DUAL"),
              count(db(), "SELECT MAX(ID_LOTE_ENTRADA) FROM ZEPRA_PCP.LOTE_ENTRADA"));
}

namespace {

// A table name with the columns that statements read from it.
struct TableColumns {
    const char* table;
    std::vector<const char*> columns;
};

// Every table and column that the statements of the plug-in name, by the part that issues them.
const std::vector<TableColumns>& namedByTheStatements()
{
    // Names keep the mixed case of the statements that use them, so the check passes only if names
    // are looked up without regard to case.
    static const std::vector<TableColumns> list = {
        // host session
        {"zepra.zepra_session", {"name", "c_value", "n_value"}},
        // common routines, error handling, accounting report
        {"ZEPRA_FIS.EMPRESA", {"CODIGO_EMPRESA", "RAZAO_SOCIAL", "sif"}},
        {"ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO", {"CODIGO_EMPRESA", "DATA", "CHAVE", "ESPECIE", "DOCUMENTO", "DESCRICAO_ERRO"}},
        // export layouts and ZPL templates
        {"ZEPRA_VEN.LAYOUT_EXP", {"ID_LAYOUT_EXP", "DESCRICAO", "PREFIXO", "EXTENSAO", "TIPO", "ID_IDIOMA", "SQL", "ATIVO",
                                  "NOVO_LAYOUT", "LAYOUT_ETIQUETA", "LAYOUT_ETIQUETA_300dpi", "LAYOUT_ETIQUETA_600dpi"}},
        {"ZEPRA_VEN.LAYOUT_EXP_REGISTRO", {"ID_LAYOUT_EXP_REGISTRO", "ID_LAYOUT_EXP", "ORDEM", "NOME", "REGISTRO", "FIXO"}},
        {"ZEPRA_VEN.LAYOUT_EXP_CAMPO", {"ID_LAYOUT_EXP_CAMPO", "ID_LAYOUT_EXP_REGISTRO", "ORDEM", "TIPO", "CONTEUDO", "FORMATO",
                                        "TAMANHO", "NOME", "ELIMINA_ESPACO_VAZIO"}},
        {"zepra_pcp.parametro_balanca", {"ID_PARAMETRO_BALANCA", "RESOLUCAO_IMPRESSORA_ZEBRA", "codigo_empresa", "estacao"}},
        // box numbering
        {"ZEPRA_PCP.LINHA_PRODUCAO", {"ID_LINHA_PRODUCAO", "CODIGO_FABRICA", "CODIGO_EMPRESA", "TIPO_PROCESSO"}},
        {"zepra_pcp.parametro_numero_etiqueta", {"codigo_empresa", "formato_numero_caixa", "imprime_empresa"}},
        // production order validation and traceability
        {"ZEPRA_PCP.TABELA_PCP", {"ID_TABELA_PCP", "DATA_PROGRAMACAO", "CODIGO_EMPRESA", "ID_LINHA_PRODUCAO"}},
        {"ZEPRA_PCP.ITEM_TABELA_PCP", {"id_item_tabela_pcp", "id_tabela_pcp", "sequencial_produto", "situacao",
                                       "quantidade_produzida", "quantidade_produzir", "tolerancia",
                                       "FATOR_RASTREABILIDADE_DESOSSA", "ID_ORDEM_VENDA"}},
        {"ZEPRA_PCP.PARAMETRO_LOTE", {"Numero_Lote"}},
        {"ZEPRA_VEN.PRODUTO", {"sequencial_produto", "codigo_produto", "descricao", "codigo_unidade_medida",
                               "codigo_almoxarifado", "id_grupo", "codigo_material", "TIPO_PECA"}},
        {"ZEPRA_VEN.PRODUTO_PCP", {"DESCRICAO", "SEQUENCIAL_PRODUTO", "ID_IDIOMA"}},
        {"ZEPRA_MAT.ALMOXARIFADO", {"codigo_almoxarifado", "codigo_empresa"}},
        {"ZEPRA_MAT.PARAMETRO_MATERIAIS", {"codigo_empresa", "dias_futuros_estoque", "porta_impressao_etiquetas",
                                           "ID_LAYOUT_ETQ_MATERIAL"}},
        {"ZEPRA_PCP.GRUPO", {"id_grupo", "id_familia"}},
        {"ZEPRA_PCP.FAMILIA", {"id_familia"}},
        {"zepra_pcp.familia_materia_prima", {"id_familia", "codigo_material"}},
        {"ZEPRA_MAT.MATERIAL", {"codigo_material", "NOME", "codigo_almoxarifado"}},
        {"ZEPRA_PCP.FAMILIA_COMPOSICAO_PRODUTO", {"SEQUENCIAL_PRODUTO", "ID_GRUPO"}},
        {"ZEPRA_PCP.GRUPO_MATERIA_PRIMA", {"SEQUENCIAL_PRODUTO", "ID_GRUPO"}},
        {"ZEPRA_PEC.PESAGEM_DESOSSA", {"ID_ORDEM_PRODUCAO", "SEQUENCIAL_PRODUTO", "PESO"}},
        {"ZEPRA_PCP.ORDEM_PRODUCAO", {"ID_ORDEM_PRODUCAO", "ID_TABELA_PCP"}},
        {"ZEPRA_PEC.CARCACA_PESAGEM", {"ID_LOTE_ABATE", "ID_CARCACA_PESAGEM"}},
        {"ZEPRA_PEC.LOTE_ABATE", {"ID_LOTE_ABATE", "ID_ORDEM_COMPRA_GADO"}},
        {"ZEPRA_PEC.ORDEM_COMPRA_GADO", {"ID_ORDEM_COMPRA_GADO", "DATA_ABATE", "CODIGO_EMPRESA"}},
        {"ZEPRA_PEC.REGISTRO_ABATE", {"ID_LOTE_ABATE", "ID_CARCACA_PESAGEM", "RESULTADO_CLASSIFICACAO", "CRACHA", "DATA_ABATE",
                                      "CODIGO_EMPRESA", "IMPRIMIU", "SEGUNDA_VIA", "USUARIO_SEGUNDA_VIA"}},
        {"ZEPRA_VEN.ORDEM_VENDA", {"ID_ORDEM_VENDA", "ID_DESTINO_ABATE"}},
        {"ZEPRA_PEC.DESTINO_ABATE", {"ID_DESTINO_ABATE", "MODELO_RASTREABILIDADE", "MERCADO_INTERNO", "TIPO_DESTINO"}},
        {"ZEPRA_PCP.PARAMETROS_PRODUTO_RETORNO", {"TIPO_PECA_RETORNO", "ID_PARAMETROS", "SEQUENCIAL_PRODUTO"}},
        {"ZEPRA_PCP.PARAMETROS", {"ID_PARAMETROS", "CODIGO_EMPRESA"}},
        {"ZEPRA_PEC.ENTRADA_DESOSSA_RETORNO", {"ID_ORDEM_PRODUCAO", "PESO_RETORNO"}},
        {"zepra_pcp.recepcao_item_rastreado", {"id_recepcao_item_rastreado", "id_recepcao_produto", "sequencial_produto",
                                               "ignorar_recepcao", "sif", "tipo", "documento", "data_producao",
                                               "data_validade", "lote"}},
        {"zepra_ven.recepcao_produto", {"id_recepcao_produto", "data_recepcao", "tipo_certificado", "certificado_sanitario"}},
        // lot registration, cancellation, second copies, shelves, slaughter lots
        {"zepra_pcp.lote_entrada",
         {"id_lote_entrada", "numero_caixa", "data_producao", "sequencial_produto", "peso", "tipo_movimento",
          "especie_movimento", "id_parametro_lote", "data_validade", "quantidade", "tipo_embalagem", "tara_total",
          "reimpressao", "producao", "reprocessamento", "tara_embalagem", "tara_caixa", "id_tabela_pcp", "id_idioma",
          "id_item_tabela_pcp", "data_impressa", "data_abate", "id_lote_anterior", "data_congelamento", "sexo",
          "codigo_sif", "id_local_producao", "id_linha_producao", "id_ordem_venda", "sequencial_pedido", "id_pallet",
          "nome_terminal", "peso_padrao_real", "ID_PROCESSO", "AGRUPARPROCESSO", "UTILIZA_PROCESSO_PRODUCAO",
          "QTDE_VARA", "ID_RECIPIENTE_INDUSTRIAL", "TARA_TOTAL_VARA", "PESO_RECIPIENTE", "ID_RECEPCAO_ORIGEM",
          "ID_RASTREIO_ORIGEM", "segunda_via", "CANCELADO", "codigo_almoxarifado", "id_item_recepcao_produto",
          "id_item_lote_devolucao"}},
        {"zepra_pcp.producao_automatica",
         {"id_producao_automatica", "id_linha_producao", "id_pre_etiqueta", "id_lote_entrada", "data_producao",
          "data_criacao", "usuario_criacao", "string_plc", "mensagem_erro", "id_tabela_pcp", "origem_automatica"}},
        {"ZEPRA_PCP.ETIQUETA_INTERNA", {"ID_LOTE_ENTRADA", "ID_ETIQUETA_INTERNA"}},
        {"ZEPRA_PCP.SEGUNDA_VIA", {"ID_LOTE_ENTRADA", "ID_MOTIVO_SEGUNDA_VIA", "ESTACAO"}},
        {"zepra_pcp.conta_corrente_lote", {"id_conta_corrente_lote", "id_lote_entrada", "data_criacao"}},
        {"zepra_pcp.item_prateleira", {"id_item_prateleira", "Id_Prateleira", "ordem", "id_lote_entrada"}},
        {"zepra_pcp.prateleira", {"Id_Prateleira", "numero_prateleira", "corredor", "sequencial_produto"}},
        {"zepra_pcp.lote_entrada_lote_abate", {"id_lote_entrada_lote_abate", "id_lote_entrada", "id_lote_abate", "quantidade_peca"}},
        // supply label screen
        {"ZEPRA_MAT.NOTA_ENTRADA", {"NOTA_ENTRADA", "ESPECIE", "SERIE", "SEQUENCIAL_NOTA_ENTRADA", "CODIGO_FORNECEDOR",
                                    "DATA_ENTRADA", "CODIGO_EMPRESA"}},
        {"ZEPRA_MAT.FORNECEDOR", {"RAZAO_SOCIAL", "CODIGO_FORNECEDOR"}},
        {"ZEPRA_MAT.ITEM_ENTRADA", {"SEQUENCIAL_NOTA_ENTRADA", "CODIGO_MATERIAL", "QUANTIDADE"}},
        {"zepra_mat.impressora", {"id_impressora", "nome", "porta", "comando_lote"}},
    };
    return list;
}

}  // namespace

// Builds "SELECT c1, c2 FROM table WHERE 1 = 0" for each entry. An empty error means every column
// exists, and a failure prints the statement.
TEST_F(DemoDb, EveryTableAndColumnNamedByTheStatementsExists)
{
    for (const TableColumns& t : namedByTheStatements()) {
        std::string select;
        for (const char* c : t.columns)
            select += (select.empty() ? "" : ", ") + std::string(c);
        const std::string sql = "SELECT " + select + " FROM " + t.table + " WHERE 1 = 0";
        EXPECT_EQ("", errorOf(db(), sql)) << sql;
    }
}

TEST_F(DemoDb, NumbersReadAsFloatsDatesAsDateTimesAndTemplatesAsText)
{
    // One row of each kind of column, so the engine's reported kinds can be checked: number, short
    // text, long text, date and decimal quantity.
    auto cursor = db().prepare("SELECT L.ID_LAYOUT_EXP, L.SQL, L.LAYOUT_ETIQUETA, N.DATA_ENTRADA, I.QUANTIDADE "
                               "FROM ZEPRA_VEN.LAYOUT_EXP L, ZEPRA_MAT.NOTA_ENTRADA N, ZEPRA_MAT.ITEM_ENTRADA I "
                               "WHERE L.ID_LAYOUT_EXP = 1 AND N.SEQUENCIAL_NOTA_ENTRADA = 1 AND I.SEQUENCIAL_ITEM_ENTRADA = 2");
    cursor->execute();
    EXPECT_EQ(oracle::ColumnKind::Float, cursor->columnKind(0));
    EXPECT_EQ(oracle::ColumnKind::String, cursor->columnKind(1));
    EXPECT_EQ(oracle::ColumnKind::Memo, cursor->columnKind(2));
    EXPECT_EQ(oracle::ColumnKind::DateTime, cursor->columnKind(3));
    EXPECT_EQ(oracle::ColumnKind::Float, cursor->columnKind(4));
    ASSERT_TRUE(cursor->fetch());
    // Item 2's quantity, 2.7, must come back as a real, not rounded to an integer.
    EXPECT_DOUBLE_EQ(2.7, cursor->column(4).asReal());
}

TEST_F(DemoDb, DemoDataServesTheRoadsOfTheProduct)
{
    // Each query counts a shape of demo data that some screen needs, for example, in the first
    // check, three companies and, in the fourth, four fractional quantities.
    const std::pair<const char*, long long> checks[] = {
        {"SELECT COUNT(1) FROM ZEPRA_FIS.EMPRESA", 3},
        {"SELECT COUNT(DISTINCT CODIGO_FORNECEDOR) FROM ZEPRA_MAT.NOTA_ENTRADA WHERE NOTA_ENTRADA = 2040 AND CODIGO_EMPRESA = 1", 2},
        {"SELECT COUNT(1) FROM ZEPRA_MAT.NOTA_ENTRADA N WHERE NOT EXISTS "
         "(SELECT 1 FROM ZEPRA_MAT.ITEM_ENTRADA I WHERE I.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA_ENTRADA)", 1},
        {"SELECT COUNT(1) FROM ZEPRA_MAT.ITEM_ENTRADA WHERE QUANTIDADE <> TRUNC(QUANTIDADE)", 4},
        {"SELECT COUNT(1) FROM ZEPRA_MAT.MATERIAL WHERE NOME LIKE '%ã%' OR NOME LIKE '%é%' OR NOME LIKE '%â%'", 7},
        {"SELECT COUNT(1) FROM ZEPRA_MAT.NOTA_ENTRADA WHERE DATA_ENTRADA = TRUNC(SYSDATE)", 1},
        {"SELECT COUNT(1) FROM ZEPRA_MAT.NOTA_ENTRADA WHERE DATA_ENTRADA < TRUNC(SYSDATE) - 14", 2},
        {"SELECT COUNT(1) FROM ZEPRA_MAT.IMPRESSORA WHERE COMANDO_LOTE IS NULL", 2},
        {"SELECT COUNT(1) FROM ZEPRA_MAT.IMPRESSORA WHERE COMANDO_LOTE IS NOT NULL", 1},
        {"SELECT COUNT(1) FROM ZEPRA_MAT.PARAMETRO_MATERIAIS P, ZEPRA_VEN.LAYOUT_EXP L "
         "WHERE P.ID_LAYOUT_ETQ_MATERIAL = L.ID_LAYOUT_EXP AND P.CODIGO_EMPRESA = 1 AND L.NOVO_LAYOUT = 1 "
         "AND L.LAYOUT_ETIQUETA IS NOT NULL AND L.LAYOUT_ETIQUETA_300DPI IS NOT NULL AND L.LAYOUT_ETIQUETA_600DPI IS NOT NULL", 1},
        {"SELECT COUNT(DISTINCT NVL(FIXO, 0)) FROM ZEPRA_VEN.LAYOUT_EXP_REGISTRO WHERE ID_LAYOUT_EXP = 2", 2},
        {"SELECT COUNT(1) FROM ZEPRA_MAT.PARAMETRO_MATERIAIS P, ZEPRA_VEN.LAYOUT_EXP L "
         "WHERE P.ID_LAYOUT_ETQ_MATERIAL = L.ID_LAYOUT_EXP AND P.CODIGO_EMPRESA = 3 AND INSTR(L.SQL, ':QUANTIDADE ') > 0", 1},
        {"SELECT COUNT(DISTINCT RESOLUCAO_IMPRESSORA_ZEBRA) FROM ZEPRA_PCP.PARAMETRO_BALANCA", 3},
        {"SELECT COUNT(1) FROM ZEPRA_PCP.LINHA_PRODUCAO WHERE CODIGO_FABRICA IS NOT NULL", 3},
        {"SELECT COUNT(1) FROM ZEPRA_PCP.ITEM_PRATELEIRA WHERE ID_LOTE_ENTRADA IS NULL", 14},
    };
    for (const auto& [sql, expected] : checks)
        EXPECT_EQ(expected, count(db(), sql)) << sql;
}

TEST_F(DemoDb, PhysicalCheckLayoutQueryRunsAsTheScreenTriesIt)
{
    // The layout's own SQL text is read from the table and run as the screen would, with both
    // binds supplied.
    const std::string sql = scalar(db(), "SELECT SQL FROM ZEPRA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 3").asText();
    auto rows = query(db(), sql, {{"QUANTIDADE", oracle::Value(1.0)}, {"codigo_produto", oracle::Value("5003")}});
    ASSERT_EQ(1u, rows.size());
    // A second, unexecuted cursor is used only for column names, to find the CODIGO_BARRAS
    // position.
    auto cursor = db().prepare(sql);
    int barcode = -1;
    for (int i = 0; i < cursor->columnCount(); ++i)
        if (cursor->columnName(i) == "CODIGO_BARRAS")
            barcode = i;
    ASSERT_GE(barcode, 0);
    const std::string text = rows[0][barcode].asText();
    EXPECT_NE(std::string::npos, text.find("(2)")) << text;
    EXPECT_NE(std::string::npos, text.find("(Q)")) << text;
}

TEST_F(DemoDb, TracedReceptionHasABalanceToProduce)
{
    // Lot weights tied to the traced item are summed two ways: those linked to a reception item,
    // and those produced for an order and not returned. The demo gives 500 and 51 kg.
    auto rows = query(db(),
        "select i.id_recepcao_item_rastreado, r.id_recepcao_produto id_ordemRecebimento, pr.codigo_unidade_medida,\n"
        "       sum(decode(l.id_item_recepcao_produto, null, 0, l.peso)) Recepcionado,\n"
        "       sum(case when l.id_item_recepcao_produto is null and l.id_tabela_pcp is not null\n"
        "                 and l.id_item_lote_devolucao is null then l.peso else 0 end) Produzido\n"
        "  from zepra_pcp.recepcao_item_rastreado i, zepra_ven.recepcao_produto r, zepra_ven.produto pr, zepra_pcp.lote_entrada l\n"
        " where r.id_recepcao_produto = i.id_recepcao_produto and pr.sequencial_produto = i.sequencial_produto\n"
        "   and l.id_rastreio_origem = i.id_recepcao_item_rastreado and nvl(i.ignorar_recepcao,0) = 0\n"
        "   and i.id_recepcao_item_rastreado = :id_recepcao_item_rastreado\n"
        " group by i.id_recepcao_item_rastreado, r.id_recepcao_produto, pr.codigo_unidade_medida",
        {{"id_recepcao_item_rastreado", oracle::Value(1.0)}});
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("KG", rows[0][2].asText());
    EXPECT_DOUBLE_EQ(500, rows[0][3].asReal());
    EXPECT_DOUBLE_EQ(51, rows[0][4].asReal());
}

TEST(SchemaSettings, RolePasswordIsReadFromThePrivateSettingsFile)
{
    TempDir dir;
    const fs::path ini = dir.path() / "etiquetas.ini";
    // An ASSERT inside the lambda returns only from the lambda, not from the test.
    auto write = [&](const std::string& text, fs::perms perms) {
        std::FILE* f = std::fopen(ini.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        fs::permissions(ini, perms);
    };
    const auto priv = fs::perms::owner_read | fs::perms::owner_write;

    // The file does not exist yet: the result is an empty password, not an error.
    EXPECT_EQ("", schema::rolePasswordFromSettings(ini.string())) << "no file";

    // Cases covered: a plain key; a comment, mixed case, CRLF, spaces and quotes; the key in
    // another section; a repeated key, where the last wins; and a key before any section.
    const std::pair<const char*, const char*> cases[] = {
        {"[database]\nrole_password=ABC123\n", "ABC123"},
        {"; settings\n[Database]\r\n  Role_Password = \"QUOTED9\"  \r\n", "QUOTED9"},
        {"[other]\nrole_password=WRONG\n[database]\nuser_name=zepra\n", ""},
        {"[database]\nrole_password=FIRST\nrole_password=LAST\n", "LAST"},
        {"role_password=NOSECTION\n", ""},
    };
    for (const auto& [text, expected] : cases) {
        write(text, priv);
        EXPECT_EQ(expected, schema::rolePasswordFromSettings(ini.string())) << text;
    }

    // The same rule as the library's: no one else may read or write the file.
    const std::pair<fs::perms, const char*> refused[] = {
        {fs::perms::group_read, "readable"},
        {fs::perms::group_write, "writable"},
        {fs::perms::others_write, "writable"},
    };
    // Each extra permission bit alone must cause a refusal whose exact message names the file and
    // the chmod that makes it private.
    for (const auto& [extra, what] : refused) {
        write("[database]\nrole_password=ABC123\n", priv | extra);
        try {
            schema::rolePasswordFromSettings(ini.string());
            ADD_FAILURE() << "a settings file " << what << " by others was used";
        } catch (const schema::InstallError& e) {
            EXPECT_EQ("settings file " + ini.string() + " is " + what +
                          " by other users; it is not used (make it private: chmod 600 " + ini.string() + ")",
                      e.what());
        }
    }

    fs::permissions(ini, priv);
    // With the variable set, both settingsPath and the no-argument reader follow it.
    ASSERT_EQ(0, setenv("ZEPRA_SETTINGS", ini.c_str(), 1));
    EXPECT_EQ(ini.string(), schema::settingsPath());
    EXPECT_EQ("ABC123", schema::rolePasswordFromSettings());
    // The variable is cleared so that no later test runs with it set.
    unsetenv("ZEPRA_SETTINGS");
}

namespace {

struct RunResult {
    // Stays -1 when popen fails or the shell did not exit normally.
    int status = -1;
    std::string output;  // standard output and error together
};

// Wraps the text in single quotes and writes each ' as '\''. For example, a'b becomes 'a'\''b'.
std::string shellQuoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The input goes through a temporary file redirected to stdin. The command's stderr is merged into
// the captured output by 2>&1.
RunResult run(const std::string& command, const std::string& input)
{
    TempDir dir;
    const fs::path in = dir.path() / "stdin.sql";
    std::FILE* f = std::fopen(in.c_str(), "wb");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    RunResult r;
    std::FILE* p = popen((command + " < " + shellQuoted(in.string()) + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    const int status = pclose(p);
    // WEXITSTATUS is only meaningful after a normal exit, so a killed child reports -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

TEST(SchemaTool, InitThenDemoThroughTheShellAndRefusalsOnASecondRun)
{
    // The tool's path comes from ZEPRA_BUILD_DIR, which the test expects to be set when it is run
    // through ctest.
    const char* buildDir = std::getenv("ZEPRA_BUILD_DIR");
    ASSERT_NE(nullptr, buildDir) << "run through ctest";
    const std::string tool = shellQuoted((fs::path(buildDir) / "bin" / "zepra-sql").string());
    TempDir dir;
    const fs::path secret = dir.path() / "role.pwd";
    std::FILE* f = std::fopen(secret.c_str(), "wb");
    std::fputs((kRolePassword + "\n").c_str(), f);
    std::fclose(f);
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    const std::string db = shellQuoted((dir.path() / "demo.db").string());
    const std::string init = tool + " " + db + " --init --role-password-file " + shellQuoted(secret.string());

    // The first run creates the file with schema and demo data. Reruns of init and of demo must
    // both fail with their refusal text.
    RunResult r = run(init + " --demo", "");
    ASSERT_EQ(0, r.status) << r.output;

    r = run(init, "");
    EXPECT_NE(0, r.status);
    EXPECT_NE(std::string::npos, r.output.find("database already initialised")) << r.output;
    r = run(tool + " " + db + " --demo", "");
    EXPECT_NE(0, r.status);
    EXPECT_NE(std::string::npos, r.output.find("demo data already present")) << r.output;

    // The query prints its header and value; the SET ROLE with the right password prints nothing,
    // so the whole output is exactly two lines.
    r = run(tool + " " + db, "select ZEPRA.PKG_ZEPRA.Get_Empresa EMPRESA from dual;\n"
                            "SET ROLE ZEPRA_USER IDENTIFIED BY " + kRolePassword + ";\n");
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_EQ("EMPRESA\n1\n", r.output);
}
