// Box numbering against the real schema and sequence: masks, factory suffix, lines and companies
// without parameters, and the failures that stop the label with their reason (never a label without
// its number).

#include "labels/tests/gerador_support.h"

#include "platform/core/exceptions.h"

#include <gtest/gtest.h>

namespace {

using labels::TEtiqueta;
using labels::testing::BancoDoJob;
using labels::testing::BancoZepra;
using labels::testing::GeradorTeste;
using labels::testing::MensagemVista;
using labels::testing::ObservadorBancos;
using labels::testing::reiniciarSequencia;
using labels::testing::valorSql;

// Each case restarts this sequence first, so the value drawn by GerarNumeroCaixa is known and the
// next value can be checked afterwards.
const QString kSequencia = QStringLiteral("ZEPRA_PCP.SQ_NUMERO_CAIXA");

// Companies, numbering parameters and production lines are inserted once for the whole suite;
// every case below picks its set-up by choosing a line.
class NumeroCaixa : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        BancoZepra& b = BancoZepra::instance();
        // Without a database nothing is seeded; SetUp then fails every test with the connection's
        // error text instead of letting queries fail one by one.
        if (!b.ok()) return;
        b.script(QStringLiteral(
            "INSERT INTO ZEPRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) VALUES (901, 'Frigorifico 901', '111');\n"
            "INSERT INTO ZEPRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) VALUES (902, 'Sem parametro', '222');\n"
            "INSERT INTO ZEPRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) VALUES (903, 'Sem fabrica', '333');\n"
            "INSERT INTO ZEPRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) VALUES (904, 'Mascara', '444');\n"
            "INSERT INTO ZEPRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) VALUES (905, 'Sustenido', '555');\n"
            "INSERT INTO ZEPRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) VALUES (906, 'Milhar', '666');\n"
            "INSERT INTO ZEPRA_PCP.PARAMETRO_NUMERO_ETIQUETA (CODIGO_EMPRESA, FORMATO_NUMERO_CAIXA, IMPRIME_EMPRESA) "
            "VALUES (901, NULL, 1);\n"
            "INSERT INTO ZEPRA_PCP.PARAMETRO_NUMERO_ETIQUETA (CODIGO_EMPRESA, FORMATO_NUMERO_CAIXA, IMPRIME_EMPRESA) "
            "VALUES (903, NULL, 0);\n"
            "INSERT INTO ZEPRA_PCP.PARAMETRO_NUMERO_ETIQUETA (CODIGO_EMPRESA, FORMATO_NUMERO_CAIXA, IMPRIME_EMPRESA) "
            "VALUES (904, 'CX-000000', 1);\n"
            "INSERT INTO ZEPRA_PCP.PARAMETRO_NUMERO_ETIQUETA (CODIGO_EMPRESA, FORMATO_NUMERO_CAIXA, IMPRIME_EMPRESA) "
            "VALUES (905, '#', 0);\n"
            "INSERT INTO ZEPRA_PCP.PARAMETRO_NUMERO_ETIQUETA (CODIGO_EMPRESA, FORMATO_NUMERO_CAIXA, IMPRIME_EMPRESA) "
            "VALUES (906, '#,##0', 0);\n"
            "INSERT INTO ZEPRA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, CODIGO_FABRICA) "
            "VALUES (801, 901, 'fabrica 12', '12');\n"
            "INSERT INTO ZEPRA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, CODIGO_FABRICA) "
            "VALUES (802, 901, 'sem fabrica', NULL);\n"
            "INSERT INTO ZEPRA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, CODIGO_FABRICA) "
            "VALUES (803, 901, 'fabrica texto', 'AB');\n"
            "INSERT INTO ZEPRA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, CODIGO_FABRICA) "
            "VALUES (804, 901, 'fabrica longa', '1234');\n"
            "INSERT INTO ZEPRA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, CODIGO_FABRICA) "
            "VALUES (805, 902, 'empresa sem parametro', '12');\n"
            "INSERT INTO ZEPRA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, CODIGO_FABRICA) "
            "VALUES (806, 903, 'sem sufixo', '12');\n"
            "INSERT INTO ZEPRA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, CODIGO_FABRICA) "
            "VALUES (807, 904, 'mascara propria', '7');\n"
            "INSERT INTO ZEPRA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, CODIGO_FABRICA) "
            "VALUES (808, 905, 'digitos significativos', '7');\n"
            "INSERT INTO ZEPRA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, CODIGO_FABRICA) "
            "VALUES (809, 906, 'milhares', '7');\n"));
    }
    void SetUp() override { ASSERT_TRUE(BancoZepra::instance().ok()) << BancoZepra::instance().erro().toStdString(); }

    // Drawing NEXTVAL consumes a value. After a restart at 1234 and one draw by the generator,
    // this returns 1235, which proves exactly one value was drawn.
    static double proximoValor() {
        return valorSql(QStringLiteral("SELECT ZEPRA_PCP.SQ_NUMERO_CAIXA.NEXTVAL FROM DUAL")).toDouble();
    }
};

struct CasoNumero {
    const char* nome;
    double linha;
    long long sequencia;
    const char* fabricaAntes;  // codigoFabricaCodBar handed in by the caller
    const char* numero;        // expected box number ("": the label stops with `motivo`)
    const char* fabrica;       // expected codigoFabricaCodBar afterwards
    // Non-empty means GerarNumeroCaixa must throw EAbort and show kSemNumero followed by this
    // text.
    const char* motivo = "";
};

// Prefix of every numbering failure message; the trailing \r puts the reason on its own line.
const QString kSemNumero = QStringLiteral("Não foi possível gerar o número da caixa!\r");

TEST_F(NumeroCaixa, MaskSuffixAndFailuresAgainstTheSequence) {
    const CasoNumero casos[] = {
        {"default mask with factory suffix", 801, 1234, "", "00001234012", "12"},
        {"company without parameters: default mask, no suffix", 805, 1234, "", "00001234", "12"},
        {"imprime_empresa 0: no suffix", 806, 1234, "", "00001234", "12"},
        {"value wider than the mask is written in full", 806, 123456789, "", "123456789", "12"},
        {"company mask with literal text", 807, 42, "", "CX-000042007", "7"},
        {"factory code of four digits is not cut", 804, 5, "", "000000051234", "1234"},
        {"# writes significant digits only", 808, 42, "", "42", "7"},
        {"thousands separator of the regional settings", 809, 1234567, "", "1.234.567", "7"},
        {"line without factory code: no number", 802, 77, "99", "", "",
         "O Código de Fábrica (\"\") da Linha de Produção 802 não é um número."},
        {"non-numeric factory code: no number", 803, 78, "", "", "AB",
         "O Código de Fábrica (\"AB\") da Linha de Produção 803 não é um número."},
        {"line not found: empty factory code, default mask", 999, 1234, "55", "00001234", ""},
    };
    for (const CasoNumero& c : casos) {
        SCOPED_TRACE(c.nome);
        reiniciarSequencia(kSequencia, c.sequencia);
        TEtiqueta e;
        e.idLinhaProducao = c.linha;
        e.codigoFabricaCodBar = QString::fromUtf8(c.fabricaAntes);
        GeradorTeste g(e);
        // Empty motivo selects the success branch; a non-empty one expects the abort and exactly
        // one message at font size 20.
        if (*c.motivo) {
            EXPECT_THROW(g.GerarNumeroCaixa(), rtl::EAbort);
            EXPECT_EQ(g.mensagens, QList<MensagemVista>({{kSemNumero + QString::fromUtf8(c.motivo), 20, true}}));
        } else {
            EXPECT_EQ(g.GerarNumeroCaixa(), QString::fromUtf8(c.numero));
            EXPECT_TRUE(g.mensagens.isEmpty());
        }
        EXPECT_EQ(g.etiqueta.codigoFabricaCodBar, QString::fromUtf8(c.fabrica));
        // The sequence value is drawn also when the number cannot be built.
        EXPECT_EQ(proximoValor(), static_cast<double>(c.sequencia + 1));
    }
}

TEST_F(NumeroCaixa, ConsecutiveCallsDrawConsecutiveNumbers) {
    reiniciarSequencia(kSequencia, 10);
    TEtiqueta e;
    e.idLinhaProducao = 806;
    GeradorTeste g(e);
    EXPECT_EQ(g.GerarNumeroCaixa(), QStringLiteral("00000010"));
    EXPECT_EQ(g.GerarNumeroCaixa(), QStringLiteral("00000011"));
}

TEST_F(NumeroCaixa, MissingSequenceStopsTheLabelWithItsReason) {
    // With the sequence gone, the factory code "12" has already been written, so the line query
    // ran before the sequence was read. The sequence is recreated at the end for the other tests,
    // which restart it anyway.
    BancoZepra::instance().script(QStringLiteral("DROP SEQUENCE ZEPRA_PCP.SQ_NUMERO_CAIXA;\n"));
    TEtiqueta e;
    e.idLinhaProducao = 801;
    GeradorTeste g(e);
    EXPECT_THROW(g.GerarNumeroCaixa(), rtl::EAbort);
    EXPECT_EQ(g.etiqueta.codigoFabricaCodBar, QStringLiteral("12"));
    EXPECT_EQ(g.mensagens,
              QList<MensagemVista>({{kSemNumero + QStringLiteral("Sequence ZEPRA_PCP.SQ_NUMERO_CAIXA não existe!"), 20, true}}));
    BancoZepra::instance().script(QStringLiteral("CREATE SEQUENCE ZEPRA_PCP.SQ_NUMERO_CAIXA START WITH 1;\n"));
}

// The database name is trimmed into dataBaseNameThread. The message is matched by prefix only,
// because the driver's text follows the name.
TEST_F(NumeroCaixa, UnknownDatabaseNameKeepsTheFactoryCodeAndStopsTheLabel) {
    reiniciarSequencia(kSequencia, 500);
    TEtiqueta e;
    e.idLinhaProducao = 801;
    e.codigoFabricaCodBar = QStringLiteral("33");
    e.dataBaseName = QStringLiteral("  banco_inexistente ");
    GeradorTeste g(e);
    EXPECT_EQ(g.dataBaseNameThread, QStringLiteral("banco_inexistente"));
    EXPECT_THROW(g.GerarNumeroCaixa(), rtl::EAbort);
    ASSERT_EQ(g.mensagens.size(), 1);
    EXPECT_TRUE(g.mensagens[0].texto.startsWith(kSemNumero + QStringLiteral("Database 'banco_inexistente' not found")))
        << g.mensagens[0].texto.toStdString();
    // The first query to the unknown database fails, so the caller's "33" is never overwritten.
    EXPECT_EQ(g.etiqueta.codigoFabricaCodBar, QStringLiteral("33"));
    // The parameter query failed before the sequence was read.
    EXPECT_EQ(proximoValor(), 500.0);
}

// The line and parameter queries go to the job's database, tagged; the company lookup and the
// sequence to the library's connection.
TEST_F(NumeroCaixa, QueriesOnTheJobsDatabaseLookupAndSequenceOnTheLibrarys) {
    // BancoDoJob supplies a second named database, so statements sent to the job's connection can
    // be told apart from those sent to the library's own connection.
    BancoDoJob banco;
    reiniciarSequencia(kSequencia, 30);
    TEtiqueta e;
    e.idLinhaProducao = 801;
    e.dataBaseName = BancoDoJob::nome();
    GeradorTeste g(e);
    // Created after the generator, so only the statements of GerarNumeroCaixa are recorded.
    ObservadorBancos obs;
    EXPECT_EQ(g.GerarNumeroCaixa(), QStringLiteral("00000030012"));
    const QList<ObservadorBancos::Enviado> s = obs.enviados();
    // Four statements arrive in this order: the line query on the job's database, a LINHA_PRODUCAO
    // lookup on data_base, the parameter query on the job's database, and the sequence draw on
    // data_base. Connection names are compared in lower case because only the job's name is fixed
    // by the test.
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[0].banco, BancoDoJob::nome());
    EXPECT_TRUE(s[0].sql.startsWith(QStringLiteral("select /*PRG #8214*/ lp.codigo_fabrica"))) << s[0].sql.toStdString();
    EXPECT_EQ(s[1].banco.toLower(), QStringLiteral("data_base"));
    EXPECT_TRUE(s[1].sql.contains(QStringLiteral("ZEPRA_PCP.LINHA_PRODUCAO"))) << s[1].sql.toStdString();
    EXPECT_EQ(s[2].banco, BancoDoJob::nome());
    EXPECT_TRUE(s[2].sql.startsWith(QStringLiteral("select /*PRG #8214*/ p.*, e.sif, p.imprime_empresa")))
        << s[2].sql.toStdString();
    EXPECT_EQ(s[3].banco.toLower(), QStringLiteral("data_base"));
    EXPECT_TRUE(s[3].sql.contains(QStringLiteral("ZEPRA_PCP.SQ_NUMERO_CAIXA.NEXTVAL"))) << s[3].sql.toStdString();
}

}  // namespace
