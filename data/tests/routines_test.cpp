// The common database routines through the real engine.

#include "data_fixture.h"

#include "data/zepra_routines.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

#include <cmath>
#include <unistd.h>

namespace {

using rtl::Variant;
using testdata::Recorder;

// Each test gets a module already connected, so the connect statements are sent before any
// Recorder starts and only the routine's own statements are recorded.
class RoutinesTest : public testdata::ZepraDbTest {
protected:
    void SetUp() override
    {
        ZepraDbTest::SetUp();
        module = std::make_unique<zepra::TDataModule_Library>(settings());
        module->Database1.open();
    }
    // TearDown runs before members are destroyed, so the module is destroyed before the fixture's
    // dir removes the database file.
    void TearDown() override { module.reset(); }
    std::unique_ptr<zepra::TDataModule_Library> module;
};

TEST_F(RoutinesTest, DataHoraServidorIsTheServerClockInWholeSeconds)
{
    Recorder rec;
    const double t = zepra::DataHoraServidor();
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL")});
    // Times are in days, so 5.0 / 1440 is five minutes.
    EXPECT_LT(std::fabs(t - rtl::Now()), 5.0 / 1440);  // the same machine's clock
    // Days times 86400 gives seconds. A server value in whole seconds leaves a fractional part
    // near zero, and the check allows 1e-3.
    const double seconds = t * 86400;
    EXPECT_NEAR(seconds, std::round(seconds), 1e-3);
}

TEST_F(RoutinesTest, EmpresaAtualIsAnIntegerAndNullReadsAsZero)
{
    module->SetEmpresa(902);
    Variant v = zepra::EmpresaAtual();
    EXPECT_EQ(v.type(), rtl::VarType::Integer);
    EXPECT_EQ(v.toInt(), 902);
    db::Query q;
    // A NULL company must still come back as an Integer, with value 0 and not null.
    q.sql() << QStringLiteral("BEGIN ZEPRA.PKG_ZEPRA.SET_EMPRESA(NULL); END;");
    q.execSQL();
    v = zepra::EmpresaAtual();
    EXPECT_EQ(v.type(), rtl::VarType::Integer);
    EXPECT_EQ(v.toInt(), 0);
}

TEST_F(RoutinesTest, ProximoSequencialTrimsTheNameInStatementAndMessage)
{
    Recorder rec;
    // Leading and trailing blanks and tabs are trimmed before the name is spliced, so both
    // spellings use the same sequence, and the second call returns first + 1.
    const double first = zepra::ProximoSequencial(QStringLiteral("  ZEPRA_PCP.SQ_NUMERO_CAIXA \t"));
    EXPECT_EQ(zepra::ProximoSequencial(QStringLiteral("ZEPRA_PCP.SQ_NUMERO_CAIXA")), first + 1);
    ASSERT_GE(rec.sent().size(), 1u);
    EXPECT_EQ(rec.sent()[0].sql, QStringLiteral("SELECT ZEPRA_PCP.SQ_NUMERO_CAIXA.NEXTVAL SEQUENCIAL FROM DUAL"));

    try {
        zepra::ProximoSequencial(QStringLiteral("  ZEPRA_PCP.SQ_NAO_HA  "));
        FAIL() << "a missing sequence gave a number";
    } catch (const rtl::EDatabaseError&) {
        FAIL() << "the engine's error must not escape";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Sequence ZEPRA_PCP.SQ_NAO_HA não existe!"));
    }
    // The failing statement was still sent, with the trimmed name.
    EXPECT_EQ(rec.sent().back().sql, QStringLiteral("SELECT ZEPRA_PCP.SQ_NAO_HA.NEXTVAL SEQUENCIAL FROM DUAL"));
}

TEST_F(RoutinesTest, NomeEmpresa)
{
    struct Case {
        double code;
        const char* name;
        bool touchesDatabase;
    } cases[] = {
        {0, "<Todas>", false},
        {-5, "<Todas>", false},
        {901, "FRIGORÍFICO SÃO JOÃO", true},  // every letter, as the database's UPPER
        {902, "CARNES SUL", true},
        {999, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Recorder rec;
        EXPECT_EQ(zepra::NomeEmpresa(c.code), QString::fromUtf8(c.name));
        ASSERT_EQ(rec.sent().size(), c.touchesDatabase ? 1u : 0u);
        if (c.touchesDatabase) {
            EXPECT_EQ(rec.sent()[0].sql,
                      QStringLiteral("select RAZAO_SOCIAL NOME from ZEPRA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
            EXPECT_EQ(rec.sent()[0].binds[0].second, Variant(c.code));
            EXPECT_EQ(rec.sent()[0].binds[0].second.type(), rtl::VarType::Double);
        }
    }
}

TEST_F(RoutinesTest, BuscaValorCampo)
{
    struct Case {
        const char* label;
        const char* campo;
        const char* condicao;
        Variant valor;
        Variant expected;
        const char* sql;
        Variant bound;
    } cases[] = {
        {"one line", "razao_social", "", Variant(901), Variant(QStringLiteral("Frigorífico São João")),
         "SELECT razao_social FROM zepra_fis.empresa WHERE codigo_empresa = :1", Variant(QStringLiteral("901"))},
        {"condition holds", "razao_social", "sif = 'S2'", Variant(902.0), Variant(QStringLiteral("Carnes Sul")),
         "SELECT razao_social FROM zepra_fis.empresa WHERE codigo_empresa = :1\nAND (sif = 'S2')",
         Variant(QStringLiteral("902"))},
        {"condition fails", "razao_social", "sif = 'S1'", Variant(QStringLiteral("902")), Variant::null(),
         "SELECT razao_social FROM zepra_fis.empresa WHERE codigo_empresa = :1\nAND (sif = 'S1')",
         Variant(QStringLiteral("902"))},
        {"no match", "razao_social", "", Variant(12345), Variant::null(),
         "SELECT razao_social FROM zepra_fis.empresa WHERE codigo_empresa = :1", Variant(QStringLiteral("12345"))},
        {"null key", "razao_social", "", Variant::null(), Variant::null(),
         "SELECT razao_social FROM zepra_fis.empresa WHERE codigo_empresa = :1", Variant::null()},
        {"number column", "empresa_padrao", "", Variant(901), Variant(0.0),
         "SELECT empresa_padrao FROM zepra_fis.empresa WHERE codigo_empresa = :1", Variant(QStringLiteral("901"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Recorder rec;
        const Variant v = zepra::BuscaValorCampo(QStringLiteral("zepra_fis.empresa"), QString::fromUtf8(c.campo),
                                                 QStringLiteral("codigo_empresa"), QString::fromUtf8(c.condicao),
                                                 c.valor);
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(v.type(), c.expected.type());
        ASSERT_EQ(rec.sent().size(), 1u);
        // The routine uses the database name in lowercase, unlike the connect handler's
        // "Data_Base", which relies on the case-insensitive lookup.
        EXPECT_EQ(rec.sent()[0].database, QStringLiteral("data_base"));
        EXPECT_EQ(rec.sent()[0].sql, QString::fromUtf8(c.sql));
        ASSERT_EQ(rec.sent()[0].binds.size(), 1);
        EXPECT_EQ(rec.sent()[0].binds[0].first, QStringLiteral("1"));
        EXPECT_EQ(rec.sent()[0].binds[0].second, c.bound);
    }
}

// This rebuilds the expected computer name: the host name up to its first dot, at most 15
// characters, upper-cased.
QString hostName()
{
    char buf[256] = {};
    // Passing one byte less than the buffer keeps the zero filled in at the end, so a truncated
    // name is still terminated.
    gethostname(buf, sizeof buf - 1);
    return rtl::UpperCase(QString::fromLocal8Bit(buf).section(u'.', 0, 0).left(15));
}

TEST(NomeEstacao, ClientNameOrComputerName)
{
    const QString computer = hostName();
    ASSERT_FALSE(computer.isEmpty());
    struct Case {
        const char* label;
        const char* clientName;  // nullptr: unset
        QString expected;
    } cases[] = {
        {"unset", nullptr, computer},
        {"empty", "", computer},
        {"blanks", "    ", computer},
        {"three letters", "abc", computer},
        {"three letters in blanks", "  abc  ", computer},
        {"console", "Console", computer},
        {"font name", "MS Sans Serif", computer},
        {"question mark", "ab?cdef", computer},
        {"y diaeresis", "clientÿ", computer},
        {"four letters", "wxyz", QStringLiteral("WXYZ")},
        {"kept as read", "  caixa01  ", QStringLiteral("  CAIXA01  ")},
        {"accents upper-cased", "estação5", QStringLiteral("ESTAÇÃO5")},  // as the database's upper(ESTACAO)
        {"console in another case", "console", QStringLiteral("CONSOLE")},
    };
    // The variable is saved and restored, or unset if it was absent, so later tests see the
    // environment as it was.
    const QByteArray saved = qgetenv("ClientName");
    const bool hadValue = qEnvironmentVariableIsSet("ClientName");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.clientName)
            qputenv("ClientName", c.clientName);
        else
            qunsetenv("ClientName");
        EXPECT_EQ(zepra::NomeEstacao(), c.expected);
    }
    if (hadValue)
        qputenv("ClientName", saved);
    else
        qunsetenv("ClientName");
}

TEST_F(RoutinesTest, RegistraUsoLayoutStampsTheLayout)
{
    Recorder rec;
    // The layout's DATA_UTILIZACAO is set to the current time. The id is bound as a Double, and a
    // database name that is not registered throws EDatabaseError.
    zepra::RegistraUsoLayout(QStringLiteral("Data_Base"), 7001);
    ASSERT_EQ(rec.sent().size(), 1u);
    EXPECT_EQ(rec.sent()[0].sql, QStringLiteral(" begin \n   zepra_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n end; "));
    EXPECT_EQ(rec.sent()[0].binds[0].second, Variant(7001.0));

    db::Query q;
    q.sql() << QStringLiteral("SELECT DATA_UTILIZACAO FROM ZEPRA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 7001");
    q.open();
    EXPECT_FALSE(q.field(0).isNull());
    EXPECT_LT(std::fabs(q.field(0).asDateTime() - rtl::Now()), 5.0 / 1440);

    EXPECT_THROW(zepra::RegistraUsoLayout(QStringLiteral("Elsewhere"), 7001), rtl::EDatabaseError);
}

TEST(HexParaTexto, DecodesLowByteFirstAndStopsAtABadPair)
{
    struct Case {
        const char* hex;
        QString text;
    } cases[] = {
        {"410042", QStringLiteral("A")},        // the lone byte 42 is dropped
        {"41004200", QStringLiteral("AB")},
        {"4100420", QStringLiteral("A")},        // an odd trailing digit is ignored
        {"", QString()},
        {"e900ac20", QStringLiteral("é€")},     // either case of digits
        {"E900AC20", QStringLiteral("é€")},
        {"41004G00420", QStringLiteral("A")},    // stops at "4G"
        {"zz00", QString()},
        {"4100 200", QStringLiteral("A")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zepra::HexParaTexto(c.hex), c.text) << c.hex;
        // The const char*, QByteArray and QString overloads must all give the same text.
        EXPECT_EQ(zepra::HexParaTexto(QByteArray(c.hex)), c.text) << c.hex;
        EXPECT_EQ(zepra::HexParaTexto(QString::fromLatin1(c.hex)), c.text) << c.hex;
    }
}

}  // namespace
