// Statement texts of the field layout's line query, one per record.
#include "features/supply_labels/tests/supply_test_support.h"

#include "platform/core/exceptions.h"

namespace {

// One row of the ExpressaoCampo table: nome becomes the generated test's name, fixo is the
// record's fixed flag, tipo the field's type letter, kind the column's database type and esperado
// the exact expression text expected back.
struct CasoExpressao {
    const char* nome;
    bool fixo;
    const char* tipo;
    db::FieldType kind;
    const char* esperado;
};

class ExpressaoCampoTest : public ::testing::TestWithParam<CasoExpressao> {};

TEST_P(ExpressaoCampoTest, BuildsTheFieldExpression) {
    const CasoExpressao& c = GetParam();
    // Only an exact "V" gets a column name as content; any other letter, lowercase "v" included,
    // gets a constant with an apostrophe, so the cases also show the quote doubled in the output
    // ('D''Ávila').
    const QString conteudo = QString::fromUtf8(c.tipo) == QStringLiteral("V") ? QStringLiteral("Coluna")
                                                                               : QStringLiteral("D'Ávila");
    // The same format mask and size 12 go to every case. The size only appears where RPAD pads a
    // fixed record, and the mask only where TO_CHAR formats a number or a date.
    EXPECT_EQ(supply::ExpressaoCampo(c.fixo, QString::fromUtf8(c.tipo), c.kind, conteudo, QStringLiteral("9G990D00"),
                                     QStringLiteral("12")),
              QString::fromUtf8(c.esperado));
}

// Numeric TO_CHAR calls end with this extra argument. It is compared as text, so its doubled
// quotes must match character for character what ExpressaoCampo writes.
const char* const kNls = "'NLS_NUMERIC_CHARACTERS='',.'''";

// Read across the rows: fixed records pad text, constants and dates with RPAD to the size, but not
// numbers. Free records leave everything unpadded. Integer and float format alike with the NLS
// argument, and date-time without it. Memo and blob columns give an empty expression, fixed or
// not.
INSTANTIATE_TEST_SUITE_P(
    Tabela, ExpressaoCampoTest,
    ::testing::Values(
        CasoExpressao{"FixoConstante", true, "C", db::ftUnknown, "RPAD('D''Ávila', 12)"},
        CasoExpressao{"FixoTipoMinusculo", true, "v", db::ftUnknown, "RPAD('D''Ávila', 12)"},
        CasoExpressao{"FixoInteiro", true, "V", db::ftInteger,
                      "TO_CHAR(\"Coluna\", '9G990D00', 'NLS_NUMERIC_CHARACTERS='',.''')"},
        CasoExpressao{"FixoReal", true, "V", db::ftFloat,
                      "TO_CHAR(\"Coluna\", '9G990D00', 'NLS_NUMERIC_CHARACTERS='',.''')"},
        CasoExpressao{"FixoData", true, "V", db::ftDateTime, "RPAD(TO_CHAR(\"Coluna\", '9G990D00'), 12)"},
        CasoExpressao{"FixoTexto", true, "V", db::ftString, "RPAD(\"Coluna\", 12)"},
        CasoExpressao{"LivreConstante", false, "C", db::ftUnknown, "'D''Ávila'"},
        CasoExpressao{"LivreReal", false, "V", db::ftFloat,
                      "TO_CHAR(\"Coluna\", '9G990D00', 'NLS_NUMERIC_CHARACTERS='',.''')"},
        CasoExpressao{"LivreData", false, "V", db::ftDateTime, "TO_CHAR(\"Coluna\", '9G990D00')"},
        CasoExpressao{"LivreTexto", false, "V", db::ftString, "\"Coluna\""},
        CasoExpressao{"OutroTipoFica", false, "V", db::ftMemo, ""},
        CasoExpressao{"OutroTipoFicaFixo", true, "V", db::ftBlob, ""}),
    [](const auto& info) { return std::string(info.param.nome); });

class MontaSQLRegistroTest : public supplytest::SupplyTest {
protected:
    // The screen's layout and record queries open on layout 2 of company 2, material 5002.
    void abrirLayout(supply::TF_EtiquetaCodigoBarraSuprimentos& tela) {
        // MontaSQLRegistro uses the SQL field of Q_Arquivos and the current Q_Registro row, so
        // both queries must be open, in this order, before it is called.
        tela.vCodigoMaterial = 5002;
        tela.Q_Arquivos.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsString(QStringLiteral("2"));
        tela.Q_Arquivos.open();
        tela.Q_Registro.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(2);
        tela.Q_Registro.open();
    }
};

// Layout 2 of the demo data, record by record.
TEST_F(MontaSQLRegistroTest, OneStatementPerRecordOverTheLayoutSql) {
    supply::TF_EtiquetaCodigoBarraSuprimentos tela;
    abrirLayout(tela);
    // The layout's own SQL is wrapped as a subquery, FROM (sql), in every statement, so the
    // expected texts are built around it.
    const QString sql = tela.Q_Arquivos.fieldByName(QStringLiteral("SQL")).asString();
    const QString nls = QString::fromLatin1(kNls);
    // One expected statement per record, in record order. Fields are aliased X1, X2 and so on in
    // field order, and the three spaces before FROM are part of the exact text.
    const QStringList esperados{
        QStringLiteral("SELECT RPAD('MATERIAL', 10) AS X1, TO_CHAR(\"CODIGO_MATERIAL\", '000000', ") + nls +
            QStringLiteral(") AS X2, RPAD(\"NOME\", 30) AS X3   FROM (") + sql + QStringLiteral(")"),
        QStringLiteral("SELECT 'Impresso em ' AS X1, TO_CHAR(\"DATA_IMPRESSAO\", 'DD/MM/YYYY HH24:MI') AS X2   FROM (") +
            sql + QStringLiteral(")"),
        QStringLiteral("SELECT RPAD('Un.:', 5) AS X1, RPAD(\"UNIDADE\", 4) AS X2, RPAD('D''Ávila', 10) AS X3, "
                       "TO_CHAR(\"PESO_REFERENCIA\", '9G990D00', ") +
            nls + QStringLiteral(") AS X4   FROM (") + sql + QStringLiteral(")")};
    int i = 0;
    // i advances in the loop header together with next(), so it always indexes the record
    // Q_Registro is on.
    for (tela.Q_Registro.first(); !tela.Q_Registro.eof(); tela.Q_Registro.next(), ++i) {
        tela.MontaSQLRegistro();
        // The assertion stops the test before esperados[i] is read past its end if the layout has
        // more than three records.
        ASSERT_LT(i, esperados.size());
        EXPECT_EQ(tela.Q_SQL.sqlText(), esperados[i]);
        // The statement is opened as well as built; over the layout query it yields exactly one
        // row.
        EXPECT_TRUE(tela.Q_SQL.active());
        EXPECT_EQ(tela.Q_SQL.recordCount(), 1);
    }
    // Exactly three records were visited, no fewer.
    EXPECT_EQ(i, 3);
}

TEST_F(MontaSQLRegistroTest, RecordWithoutFieldsWritesAnEmptyLinePerRow) {
    // Deletes every field of record 22, the record the test then reaches with a single next().
    supplytest::script(QStringLiteral("DELETE FROM ZEPRA_VEN.LAYOUT_EXP_CAMPO WHERE ID_LAYOUT_EXP_REGISTRO = 22"));
    supply::TF_EtiquetaCodigoBarraSuprimentos tela;
    abrirLayout(tela);
    const QString sql = tela.Q_Arquivos.fieldByName(QStringLiteral("SQL")).asString();
    tela.Q_Registro.next();
    tela.MontaSQLRegistro();
    // A record without fields selects one NULL column named LINHA for each row of the layout SQL,
    // so each row still writes an empty line.
    EXPECT_EQ(tela.Q_SQL.sqlText(), QStringLiteral("SELECT NULL LINHA FROM (") + sql + QStringLiteral(")"));
}

TEST_F(MontaSQLRegistroTest, ContentNamingNoColumnFailsWithTheFieldError) {
    // Field 213 now names a column the layout SQL does not return; the first record fails, since
    // no next() is called.
    supplytest::script(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP_CAMPO SET CONTEUDO = 'NAO_EXISTE' "
                                      "WHERE ID_LAYOUT_EXP_CAMPO = 213"));
    supply::TF_EtiquetaCodigoBarraSuprimentos tela;
    abrirLayout(tela);
    // ADD_FAILURE only runs if no exception came out. The error is an rtl::EDatabaseError whose
    // message names the query Q_SQL and the missing field.
    try {
        tela.MontaSQLRegistro();
        ADD_FAILURE() << "no error";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Q_SQL: Field 'NAO_EXISTE' not found"));
    }
}

}  // namespace
