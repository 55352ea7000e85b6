// Field layouts: the column expressions of every kind of field, and the folding of a real line query
// into label lines, on the embedded engine with the ZEPRA schema.

#include "labels/gerador_etiqueta_base.h"
#include "labels/tests/labels_test_support.h"
#include "platform/core/exceptions.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

using labels::testing::BancoZepra;
using labels::testing::GeradorGravado;
using labels::testing::inserirCampo;
using labels::testing::inserirLayout;
using labels::testing::inserirRegistro;
using labels::testing::Observador;

class Banco : public ::testing::Test {
protected:
    void SetUp() override {
        BancoZepra& b = BancoZepra::instance();
        ASSERT_TRUE(b.ok()) << b.erro().toStdString();
    }
    static void executar(const QString& sql) { BancoZepra::instance().script(sql); }
};

// The data query every expression row reads: one column of each kind the database layer reports.
const char* const kDados =
    "SELECT 1234.5 NUM, TO_DATE('2024-03-05 14:07:09', 'YYYY-MM-DD HH24:MI:SS') DT, 'abc' TXT, "
    "L.LAYOUT_ETIQUETA MEMO, 'q' \"A\"\"B\" FROM ZEPRA_VEN.LAYOUT_EXP L WHERE L.ID_LAYOUT_EXP = 700";

// One row of the field list, as the field-list query delivers it.
struct Campo {
    const char* tipo;
    const char* conteudo;
    const char* formato;
    rtl::Variant tamanho;
    rtl::Variant elimina;
    rtl::Variant fixo;
    int ordem;
};

class ColunaCampo : public Banco {
protected:
    void SetUp() override {
        Banco::SetUp();
        if (HasFatalFailure()) return;
        static bool feito = false;
        if (!feito) {
            executar(QStringLiteral("INSERT INTO ZEPRA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, LAYOUT_ETIQUETA) VALUES (700, 'tipos', 'memo');"));
            feito = true;
        }
        dados_.sql() << QString::fromUtf8(kDados);
        dados_.open();
    }
    QString montar(const Campo& c, GeradorGravado& g) {
        db::Query campos;
        campos.sql() << QStringLiteral("SELECT :ordem ORDEM_REGISTRO, :tipo TIPO, :conteudo CONTEUDO, :formato FORMATO, "
                                       ":tamanho TAMANHO, :elimina ELIMINA_ESPACO_VAZIO, :fixo FIXO FROM DUAL");
        campos.paramByName(QStringLiteral("ordem")).setAsFloat(c.ordem);
        campos.paramByName(QStringLiteral("tipo")).setValue(c.tipo ? rtl::Variant(c.tipo) : rtl::Variant::null());
        campos.paramByName(QStringLiteral("conteudo")).setValue(rtl::Variant(c.conteudo));
        campos.paramByName(QStringLiteral("formato")).setValue(c.formato ? rtl::Variant(c.formato) : rtl::Variant::null());
        campos.paramByName(QStringLiteral("tamanho")).setDataType(db::ftFloat);
        campos.paramByName(QStringLiteral("tamanho")).setValue(c.tamanho);
        campos.paramByName(QStringLiteral("elimina")).setDataType(db::ftFloat);
        campos.paramByName(QStringLiteral("elimina")).setValue(c.elimina);
        campos.paramByName(QStringLiteral("fixo")).setDataType(db::ftFloat);
        campos.paramByName(QStringLiteral("fixo")).setValue(c.fixo);
        campos.open();
        return g.MontarColunaCampo(campos, dados_);
    }
    db::Query dados_;
};

const rtl::Variant kNulo = rtl::Variant::null();

TEST_F(ColunaCampo, EveryKindInEveryKindOfRecord) {
    const QString nls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");
    const QString num = QStringLiteral("TO_CHAR(\"NUM\", '9G990D00', ") + nls + u')';
    const QString dt = QStringLiteral("TO_CHAR(\"DT\" , 'DD/MM/YYYY')");
    struct Linha {
        Campo campo;
        QString esperado;
    };
    // Columns of the table: fixed+pad (FIXO 1, keep), fixed+strip, free+keep, free+strip.
    const Linha linhas[] = {
        {{"C", "LOTE", nullptr, 8, 0, 1, 1}, QStringLiteral(" RPAD('LOTE', 8) AS X1")},
        {{"C", "LOTE", nullptr, 8, 1, 1, 1}, QStringLiteral(" TRIM('LOTE') AS X1")},
        {{"C", "LOTE", nullptr, 8, 0, 0, 1}, QStringLiteral("'LOTE' AS X1")},
        {{"C", "LOTE", nullptr, 8, 1, 0, 1}, QStringLiteral(" TRIM('LOTE') AS X1")},
        {{"V", "NUM", "9G990D00", 10, 0, 1, 2}, QStringLiteral(" RPAD(TRIM(") + num + QStringLiteral("), 10) AS X2")},
        {{"V", "NUM", "9G990D00", 10, 1, 1, 2}, QStringLiteral(" TRIM(") + num + QStringLiteral(") AS X2")},
        {{"V", "NUM", "9G990D00", 10, 0, 0, 2}, u' ' + num + QStringLiteral(" AS X2")},
        {{"V", "NUM", "9G990D00", 10, 1, 0, 2}, QStringLiteral(" TRIM( ") + num + QStringLiteral(") AS X2")},
        {{"V", "DT", "DD/MM/YYYY", 12, 0, 1, 3}, QStringLiteral(" RPAD(") + dt + QStringLiteral(", 12) AS X3")},
        {{"V", "DT", "DD/MM/YYYY", 12, 1, 1, 3}, QStringLiteral(" TRIM(") + dt + QStringLiteral(") AS X3")},
        {{"V", "DT", "DD/MM/YYYY", 12, 0, 0, 3}, u' ' + dt + QStringLiteral(" AS X3")},
        {{"V", "DT", "DD/MM/YYYY", 12, 1, 0, 3}, QStringLiteral(" TRIM( ") + dt + QStringLiteral(") AS X3")},
        {{"V", "TXT", nullptr, 5, 0, 1, 4}, QStringLiteral(" RPAD(\"TXT\", 5) AS X4")},
        {{"V", "TXT", nullptr, 5, 1, 1, 4}, QStringLiteral(" TRIM(\"TXT\") AS X4")},
        {{"V", "TXT", nullptr, 5, 0, 0, 4}, QStringLiteral(" \"TXT\" AS X4")},
        {{"V", "TXT", nullptr, 5, 1, 0, 4}, QStringLiteral(" TRIM(\"TXT\") AS X4")},
        // A memo column is text.
        {{"V", "MEMO", nullptr, 5, 0, 1, 4}, QStringLiteral(" RPAD(\"MEMO\", 5) AS X4")},
        {{"V", "MEMO", nullptr, 5, 0, 0, 4}, QStringLiteral(" \"MEMO\" AS X4")},
        // Null FIXO and ELIMINA_ESPACO_VAZIO count as 0; other numbers than 1 too.
        {{"C", "A", nullptr, 3, kNulo, kNulo, 1}, QStringLiteral("'A' AS X1")},
        {{"C", "A", nullptr, 3, 2, 2, 1}, QStringLiteral("'A' AS X1")},
        // Any TIPO but "V" and "U" (case-sensitive) is a constant, null included.
        {{"v", "TXT", nullptr, 3, 0, 0, 1}, QStringLiteral("'TXT' AS X1")},
        {{nullptr, "TXT", nullptr, 3, 0, 0, 1}, QStringLiteral("'TXT' AS X1")},
        // Quotes: doubled in a constant; doubled inside the quoted identifier of a column.
        {{"C", "D'AVILA", nullptr, 9, 0, 1, 1}, QStringLiteral(" RPAD('D''AVILA', 9) AS X1")},
        {{"C", "D'AVILA", nullptr, 9, 0, 0, 1}, QStringLiteral("'D''AVILA' AS X1")},
        {{"V", "A\"B", nullptr, 4, 0, 1, 1}, QStringLiteral(" RPAD(\"A\"\"B\", 4) AS X1")},
        // The record order is the alias number.
        {{"C", "Z", nullptr, 1, 0, 0, 12}, QStringLiteral("'Z' AS X12")},
    };
    for (const Linha& l : linhas) {
        GeradorGravado g;
        EXPECT_EQ(montar(l.campo, g), l.esperado) << l.campo.tipo << " " << l.campo.conteudo;
        EXPECT_FALSE(g.Impressaodll);
    }
}

TEST_F(ColunaCampo, UnicodeFieldsTakeTheSuffixAndSetTheFlag) {
    GeradorGravado g;
    EXPECT_EQ(montar({"U", "TXT", nullptr, 5, 0, 0, 2}, g), QStringLiteral(" \"TXT\" AS X2UNICODE"));
    EXPECT_TRUE(g.Impressaodll);
    GeradorGravado h;
    EXPECT_EQ(montar({"U", "TXT", nullptr, 5, 1, 1, 1}, h), QStringLiteral(" TRIM(\"TXT\") AS X1UNICODE"));
    EXPECT_TRUE(h.Impressaodll);
}

TEST_F(ColunaCampo, UnsupportedKindsAreDropped) {
    executar(QStringLiteral("CREATE TABLE ZEPRA_VEN.T_TIPO_BINARIO (B BLOB);\nINSERT INTO ZEPRA_VEN.T_TIPO_BINARIO VALUES (NULL);"));
    dados_.close();
    dados_.sql().clear();
    dados_.sql() << QStringLiteral("SELECT B FROM ZEPRA_VEN.T_TIPO_BINARIO");
    dados_.open();
    ASSERT_EQ(dados_.field(0).dataType(), db::ftBlob);
    GeradorGravado g;
    EXPECT_EQ(montar({"V", "B", nullptr, 5, 0, 1, 1}, g), QString());
    EXPECT_FALSE(g.Impressaodll);
    // A "U" field sets the flag even when its column yields nothing.
    EXPECT_EQ(montar({"U", "B", nullptr, 5, 0, 0, 1}, g), QString());
    EXPECT_TRUE(g.Impressaodll);
    // A constant never looks at the data query.
    EXPECT_EQ(montar({"C", "B", nullptr, 5, 0, 0, 1}, g), QStringLiteral("'B' AS X1"));
}

TEST_F(ColunaCampo, MissingColumnRaises) {
    GeradorGravado g;
    EXPECT_THROW(montar({"V", "NAO_EXISTE", nullptr, 5, 0, 0, 1}, g), rtl::Exception);
}

// Field layouts rendered as the generator renders them: data query, line query, folding.
class Linhas : public Banco {
protected:
    // Runs the data query of the layout (P_COD bound as a float), builds and opens the line query.
    static QByteArray gerar(GeradorGravado& g, double idLayout, labels::TGeradorEtiquetaBase::TLinhasEtiqueta* r = nullptr,
                            const QString& sqlFixa = QString()) {
        QString sqlLayout;
        {
            db::Query l;
            l.sql() << QStringLiteral("SELECT SQL FROM ZEPRA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :id");
            l.paramByName(QStringLiteral("id")).setAsFloat(idLayout);
            l.open();
            sqlLayout = l.field(0).asString();
        }
        db::Query dados;
        dados.sql() << (sqlFixa.trimmed().isEmpty() ? sqlLayout : sqlFixa.trimmed());
        if (db::Param* p = dados.findParam(QStringLiteral("P_COD"))) p->setAsFloat(42);
        dados.open();
        const QString sqlLinhas = g.MontarConsultaLinhas(idLayout, sqlLayout, dados, sqlFixa);
        db::Query linhas;
        linhas.sql() << sqlLinhas;
        labels::TGeradorEtiquetaBase::CopiarParametros(dados, linhas);
        linhas.open();
        QBuffer arquivo;
        arquivo.open(QIODevice::WriteOnly);
        const auto resultado = g.GerarLinhasEtiqueta(linhas, g.Impressaodll, &arquivo);
        if (r) *r = resultado;
        return arquivo.data();
    }
};

const rtl::Variant N = rtl::Variant::null();

TEST_F(Linhas, FixedAndFreeRecordsFoldIntoLines) {
    // P_COD must reach the line query too, or it returns no row.
    inserirLayout(710, QStringLiteral("SELECT 42 COD, 'Carne Bovina Ção' NOME, 1234.5 PESO, "
                                      "TO_DATE('2024-03-05', 'YYYY-MM-DD') VALIDADE FROM DUAL WHERE :P_COD = 42"), 0);
    // Records and fields are written out of order: output follows ORDEM.
    inserirRegistro(7102, 710, 2, N);
    inserirRegistro(7101, 710, 1, 1);
    inserirRegistro(7105, 710, 5, 1);
    inserirRegistro(7103, 710, 3, 1);
    inserirRegistro(7104, 710, 4, 0);
    // 1, fixed: padding between fields, a value cut at TAMANHO, trailing blanks of the line trimmed.
    inserirCampo(71013, 7101, 3, "V", QStringLiteral("NOME"), N, 5, 0);
    inserirCampo(71011, 7101, 1, "C", QStringLiteral("LOTE:"), N, 7, N);
    inserirCampo(71012, 7101, 2, "V", QStringLiteral("COD"), QStringLiteral("000000"), 8, 0);
    // 2, free: comma decimals and full-stop groups whatever the session.
    inserirCampo(71021, 7102, 1, "C", QStringLiteral("PESO "), N, N, 0);
    inserirCampo(71022, 7102, 2, "V", QStringLiteral("PESO"), QStringLiteral("9G990D00"), N, 0);
    inserirCampo(71023, 7102, 3, "C", QStringLiteral(" KG"), N, N, 0);
    // 3, fixed but every field strips: no padding at all.
    inserirCampo(71031, 7103, 1, "C", QStringLiteral("  A  "), N, 9, 1);
    inserirCampo(71032, 7103, 2, "V", QStringLiteral("NOME"), N, 30, 1);
    inserirCampo(71033, 7103, 3, "V", QStringLiteral("VALIDADE"), QStringLiteral("DD/MM/YYYY"), 12, 1);
    // 4, free, every field strips to nothing: an empty line.
    inserirCampo(71041, 7104, 1, "C", QStringLiteral("   "), N, N, 1);
    inserirCampo(71042, 7104, 2, "C", QStringLiteral(" "), N, N, 1);
    // 5, fixed: a quote in a constant, padded when more follows, alone at the end.
    inserirCampo(71051, 7105, 1, "C", QStringLiteral("D'AVILA"), N, 9, 0);
    inserirCampo(71052, 7105, 2, "C", QStringLiteral("X"), N, 3, 0);
    inserirCampo(71053, 7105, 3, "C", QStringLiteral("O'NEIL"), N, 10, 0);

    const QByteArray esperado = "LOTE:  000042  Carne\r\n"
                                "PESO  1.234,50 KG\r\n"
                                "ACarne Bovina \xc7\xe3o05/03/2024\r\n"
                                "\r\n"
                                "D'AVILA  X  O'NEIL\r\n";
    GeradorGravado g;
    labels::TGeradorEtiquetaBase::TLinhasEtiqueta r;
    EXPECT_EQ(gerar(g, 710, &r), esperado);
    EXPECT_FALSE(g.Impressaodll);
    EXPECT_EQ(r.linhas.size(), 5);
    EXPECT_TRUE(r.textoUnicode.isEmpty());

    // The same with the session's decimal mark switched to the full stop.
    executar(QStringLiteral("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,';"));
    GeradorGravado h;
    EXPECT_EQ(gerar(h, 710), esperado);
    executar(QStringLiteral("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = ',.';"));
}

TEST_F(Linhas, LineQueryText) {
    inserirLayout(720, QStringLiteral("SELECT 'a' T FROM DUAL"), N);
    inserirRegistro(7201, 720, 1, 0);
    inserirCampo(72011, 7201, 1, "C", QStringLiteral("K"), N, N, 0);
    inserirCampo(72012, 7201, 2, "V", QStringLiteral("T"), N, N, 1);
    db::Query dados;
    dados.sql() << QStringLiteral("SELECT 'a' T FROM DUAL");
    dados.open();
    GeradorGravado g;
    {
        Observador obs;
        EXPECT_EQ(g.MontarConsultaLinhas(720, QStringLiteral("SELECT 'a' T FROM DUAL"), dados),
                  QStringLiteral("SELECT 'K' AS X1, \r TRIM(\"T\") AS X1   FROM (SELECT 'a' T FROM DUAL)"));
        // The field list: tagged after SELECT, the layout id bound as a float, records then fields in order.
        const QStringList sql = obs.enviados();
        ASSERT_EQ(sql.size(), 1);
        EXPECT_EQ(sql[0].simplified(),
                  QStringLiteral("SELECT /*PRG #8214*/ r.ordem ordem_registro, l.ID_LAYOUT_EXP_CAMPO, l.ID_LAYOUT_EXP_REGISTRO, "
                                 "l.ORDEM, l.TIPO, l.FORMATO, l.TAMANHO, l.CONTEUDO, l.NOME, l.ELIMINA_ESPACO_VAZIO, r.FIXO "
                                 "FROM ZEPRA_VEN.LAYOUT_EXP_CAMPO l, zepra_ven.layout_exp_registro r "
                                 "WHERE l.id_layout_exp_registro = r.id_layout_exp_registro and r.id_layout_exp = :id_layout_exp "
                                 "ORDER BY r.ordem, l.ordem"));
        const auto valores = obs.valores(QStringLiteral("/*PRG #8214*/"));
        ASSERT_EQ(valores.size(), 1);
        EXPECT_EQ(valores[0].first.toLower(), QStringLiteral("id_layout_exp"));
        EXPECT_EQ(valores[0].second.type(), rtl::VarType::Double);
        EXPECT_EQ(valores[0].second.toDouble(), 720.0);
    }
    // The job's fixed SQL, trimmed, replaces the layout's.
    EXPECT_EQ(g.MontarConsultaLinhas(720, QStringLiteral("SELECT 'a' T FROM DUAL"), dados, QStringLiteral("  SELECT 'b' T FROM DUAL \r\n")),
              QStringLiteral("SELECT 'K' AS X1, \r TRIM(\"T\") AS X1   FROM (SELECT 'b' T FROM DUAL)"));
    // No fields: one empty line per data row.
    EXPECT_EQ(g.MontarConsultaLinhas(729, QStringLiteral("SELECT 1 A FROM DUAL"), dados),
              QStringLiteral("SELECT NULL LINHA FROM (SELECT 1 A FROM DUAL)"));
}

TEST_F(Linhas, NoFieldsGiveOneEmptyLinePerRow) {
    inserirLayout(730, QStringLiteral("SELECT 1 A FROM DUAL UNION ALL SELECT 2 FROM DUAL"), 0);
    GeradorGravado g;
    EXPECT_EQ(gerar(g, 730), QByteArray("\r\n\r\n"));
    // Fields that all yield nothing count as none.
    inserirLayout(731, QStringLiteral("SELECT 1 A FROM DUAL"), 0);
    inserirRegistro(7311, 731, 1, 1);
    inserirCampo(73111, 7311, 1, "V", QStringLiteral("B"), N, 3, 0);
    executar(QStringLiteral("CREATE TABLE ZEPRA_VEN.T_LINHAS_BLOB (B BLOB);\nINSERT INTO ZEPRA_VEN.T_LINHAS_BLOB VALUES (NULL);"));
    GeradorGravado h;
    EXPECT_EQ(gerar(h, 731, nullptr, QStringLiteral("SELECT B FROM ZEPRA_VEN.T_LINHAS_BLOB")), QByteArray("\r\n"));
}

TEST_F(Linhas, QuotedColumnNameKeepsTheStatementWhole) {
    inserirLayout(740, QStringLiteral("SELECT 'ok' \"A\"\"B\", 'x' \"C\" FROM DUAL"), 0);
    inserirRegistro(7401, 740, 1, 0);
    inserirCampo(74011, 7401, 1, "V", QStringLiteral("A\"B"), N, N, 0);
    inserirCampo(74012, 7401, 2, "V", QStringLiteral("C"), N, N, 0);
    GeradorGravado g;
    EXPECT_EQ(gerar(g, 740), QByteArray("okx\r\n"));
}

TEST_F(Linhas, EachDataRowGivesItsOwnLines) {
    inserirLayout(750, QStringLiteral("SELECT 'A' L1, 'B' L2 FROM DUAL UNION ALL SELECT 'C', 'D' FROM DUAL"), 0);
    inserirRegistro(7501, 750, 1, 0);
    inserirRegistro(7502, 750, 2, 0);
    inserirCampo(75011, 7501, 1, "V", QStringLiteral("L1"), N, N, 0);
    inserirCampo(75021, 7502, 1, "V", QStringLiteral("L2"), N, N, 0);
    GeradorGravado g;
    EXPECT_EQ(gerar(g, 750), QByteArray("A\r\nB\r\nC\r\nD\r\n"));
}

TEST_F(Linhas, UnicodeFieldSwitchesTheLayoutToOneText) {
    // "Ação" as UTF-16LE hex; a second row follows without separator.
    inserirLayout(760, QStringLiteral("SELECT '4100E700E3006F00' H, 'x' T FROM DUAL UNION ALL SELECT '2000AC20', 'y' FROM DUAL"), 0);
    inserirRegistro(7601, 760, 1, 1);
    inserirRegistro(7602, 760, 2, 0);
    inserirCampo(76011, 7601, 1, "C", QStringLiteral("^FD"), N, 4, 0);
    inserirCampo(76012, 7601, 2, "U", QStringLiteral("H"), N, N, 1);
    inserirCampo(76021, 7602, 1, "V", QStringLiteral("T"), N, N, 0);
    GeradorGravado g;
    labels::TGeradorEtiquetaBase::TLinhasEtiqueta r;
    EXPECT_EQ(gerar(g, 760, &r), QByteArray());
    EXPECT_TRUE(g.Impressaodll);
    EXPECT_TRUE(r.linhas.isEmpty());
    EXPECT_EQ(r.textoUnicode, QStringLiteral("^FD Açãox^FD  €y"));
}

}  // namespace
