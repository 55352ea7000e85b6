// Rendering of a job's label (ImprimirLayout) on the embedded engine with the ZEPRA schema: layout
// choice, template layouts through the ZPL printer, field layouts through a label file sent to a
// port or to a spooler queue of a private cupsd, the messages, the cancellation reasons, the layout
// stamp and the label folder.

#include "data/zepra_routines.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/tests/labels_test_support.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/print/tests/cupsd_harness.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>

namespace {

using labels::TEtiqueta;
using labels::testing::BancoZepra;
using labels::testing::gravarArquivo;
using labels::testing::inserirCampo;
using labels::testing::inserirLayout;
using labels::testing::inserirRegistro;
using labels::testing::lerArquivo;
using labels::testing::MensagemVista;
using labels::testing::Observador;

// The Null variant, used for absent field values and for the expected binding of parameters the
// job leaves empty.
const rtl::Variant N = rtl::Variant::null();
// The reason a box is cancelled with when its label could not be sent; it comes alone, or second
// after a "03-" or "02-" reason carrying the message.
const QString kFalha = QStringLiteral("04-Falha na impressão");

// The generator with its messages and cancellation reasons recorded instead of acted on.
struct GeradorTeste : labels::TGeraEtiquetaTesteira {
    // The message callback records text, font size and sound flag and returns at once, so the job
    // goes on as if the operator had pressed Ok; the callable it is handed is ignored.
    GeradorTeste(const TEtiqueta& e, bool interna = false)
        : TGeraEtiquetaTesteira(e, interna, [this](const std::function<void()>&) {
              mensagens.append({mensagemSincronizada, tamanhoFonteMsg, disparaSomErro});
          }) {}
    // Records the reason instead of cancelling the box, so a test can compare the reasons and
    // their order.
    void CancelarLoteEntrada(const QString& motivo) override { motivos << motivo; }
    // Counts the calls and lets a test inspect the state at the moment of the call, for example
    // whether the layout is already stamped.
    void AtualizarRegistroAbate(TEtiqueta etq) override {
        ++registrosAbate;
        if (aoAtualizarRegistroAbate) aoAtualizarRegistroAbate(etq);
    }
    QList<MensagemVista> mensagens;
    QStringList motivos;
    int registrosAbate = 0;
    // Set by a test before ImprimirLayout; left empty, only the count changes.
    std::function<void(const TEtiqueta&)> aoAtualizarRegistroAbate;
};

// Statements with the values bound to them.
class Gravador : public db::StatementObserver {
public:
    using Valores = QList<QPair<QString, rtl::Variant>>;
    // Becomes the one statement observer of the process. Its destructor sets none rather than
    // restoring a previous observer, so two recorders must not overlap.
    Gravador() { db::setStatementObserver(this); }
    ~Gravador() override { db::setStatementObserver(nullptr); }
    // Only the bound values are kept; the connection name and the SQL text are dropped.
    void statementSent(const QString&, const QString&, const Valores& v) override {
        std::lock_guard lock(m_);
        envios_ << v;
    }
    // The values of the first statement that bound `nome`.
    Valores primeiroCom(const QString& nome) {
        // Returns the whole value list of the earliest statement that bound `nome`, compared
        // without case, or an empty list, which conferir rejects.
        std::lock_guard lock(m_);
        for (const Valores& v : envios_)
            for (const auto& par : v)
                if (par.first.compare(nome, Qt::CaseInsensitive) == 0) return v;
        return {};
    }

private:
    std::mutex m_;
    QList<Valores> envios_;
};

// Returns a default-constructed Variant when no pair carries the name.
rtl::Variant valorDe(const Gravador::Valores& v, const QString& nome) {
    for (const auto& par : v)
        if (par.first.compare(nome, Qt::CaseInsensitive) == 0) return par.second;
    return rtl::Variant();
}

// Readable messages in failures.
std::string vistas(const QList<MensagemVista>& ms) {
    // One bracketed entry per message, as "[text | 20 | som]", with the sound part present only
    // when the flag is set.
    std::string s;
    for (const MensagemVista& m : ms) {
        s += '[';
        s += m.texto.toStdString();
        s += " | ";
        s += std::to_string(m.tamanho);
        s += m.som ? " | som]" : "]";
    }
    return s;
}

// The folder the tests expect the library to write label files to: the temporary path plus
// "/ZEPRA-" and the effective user id, for example "/ZEPRA-1000" for user 1000.
QString pastaEtiquetas() { return QDir::tempPath() + QStringLiteral("/ZEPRA-") + QString::number(::geteuid()); }

QStringList arquivosEtiqueta() {
    // Files only, sorted by name, so the result compares directly with a sorted list of expected
    // names.
    return QDir(pastaEtiquetas()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

QString erroRenderizacao(double id) {
    // The fixed prefix of a rendering error; the id is formatted by FloatToStr, and the error's
    // own text follows the two carriage returns.
    return QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r") + rtl::FloatToStr(id) +
           QStringLiteral(" - teste!\r\r");
}

class Renderizacao : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The label folder lives under the temporary folder: a private one for this program.
        static QTemporaryDir* temporaria = new QTemporaryDir;
        // Qt's temporary path follows TMPDIR, so from here on the label folder lies under this
        // private folder and not in the shared temporary folder.
        qputenv("TMPDIR", QFile::encodeName(temporaria->path()));
    }
    void SetUp() override {
        BancoZepra& b = BancoZepra::instance();
        ASSERT_TRUE(b.ok()) << b.erro().toStdString();
        // Every test starts with no label folder; a test that needs it present calls
        // labels::PastaEtiquetas() first.
        QDir(pastaEtiquetas()).removeRecursively();
        // dir_ is a new temporary folder for each test, so the port file is absent until a label
        // is sent to it.
        porta_ = dir_.filePath(QStringLiteral("zebra.prn"));
    }
    static void executar(const QString& sql) { BancoZepra::instance().script(sql); }

    TEtiqueta trabalho(double idLayout) const {
        // The expected outputs depend on these values: box "000123", weight 12.5, quantity 7,
        // product "PRD1", company 3.
        TEtiqueta e;
        e.idLayoutImpressao = idLayout;
        e.numeroCaixa = QStringLiteral("000123");
        e.pesoLiquido = 12.5;
        e.qtdPC = 7;
        e.codigoProduto = QStringLiteral("PRD1");
        e.codigoEmpresa = 3;
        e.portaImpressora = porta_;
        return e;
    }
    static bool carimbado(double id) {
        // True when the layout's DATA_UTILIZACAO has been set; false when it is Null or when the
        // layout has no row.
        db::Query q;
        q.sql() << QStringLiteral("SELECT DATA_UTILIZACAO FROM ZEPRA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :id");
        q.paramByName(QStringLiteral("id")).setAsFloat(id);
        q.open();
        return !q.eof() && !q.field(0).isNull();
    }
    // A field layout: one free record with one variable field per column.
    static void layoutCampos(double id, const QString& sql, const QStringList& colunas, const char* tipo = "V") {
        // Third argument 0 and no template text, unlike the template layouts inserted with 1. The
        // ids derive from `id`: layout 210 gets record 2100 and fields 21001, 21002 and so on, one
        // per column in order.
        inserirLayout(id, sql, 0);
        inserirRegistro(id * 10, id, 1, 0);
        int ordem = 0;
        for (const QString& c : colunas) {
            ++ordem;
            inserirCampo(id * 100 + ordem, id * 10, ordem, rtl::Variant(tipo), c, N, 20, 1);
        }
    }

    QTemporaryDir dir_;
    QString porta_;
};

// ---------------------------------------------------------------------------------------------
// Layout choice

TEST_F(Renderizacao, SecondaryWithoutWholePartReadsNothing) {
    // None of these secondary ids reads a layout: the call succeeds with no statement, no message
    // and no cancellation, although the primary 99999 has no row.
    for (double secundaria : {0.0, 0.9, -0.5, -3.0}) {
        TEtiqueta e = trabalho(99999);
        e.idLayoutImpressaoSecundaria = secundaria;
        GeradorTeste g(e);
        Observador obs;
        // true asks for the secondary layout.
        EXPECT_TRUE(g.ImprimirLayout(true)) << secundaria;
        EXPECT_TRUE(obs.enviados().isEmpty()) << secundaria;
        EXPECT_TRUE(g.mensagens.isEmpty());
        EXPECT_TRUE(g.motivos.isEmpty());
    }
}

TEST_F(Renderizacao, SecondaryRendersItsOwnLayout) {
    inserirLayout(101, QStringLiteral("SELECT :NUMERO_CAIXA NC FROM DUAL"), 1, QStringLiteral("S<<NC>>"));
    TEtiqueta e = trabalho(99999);  // the primary is missing: only the secondary is read
    e.idLayoutImpressaoSecundaria = 101;
    GeradorTeste g(e);
    EXPECT_TRUE(g.ImprimirLayout(true));
    EXPECT_TRUE(g.etiquetaImpressa);
    // A template's output reaches the port followed by "\r\n".
    EXPECT_EQ(lerArquivo(porta_), QByteArray("S000123\r\n"));
    EXPECT_TRUE(g.mensagens.isEmpty());
}

TEST_F(Renderizacao, MissingLayoutShowsItsIdAndAbortsSilently) {
    // The id in the message goes through the decimal-comma formatting: 12.5 appears as "12,5".
    const struct {
        double id;
        bool secundario;
        QString texto;
    } casos[] = {
        {99999, false, QStringLiteral("99999")},
        {12.5, false, QStringLiteral("12,5")},
        {99998, true, QStringLiteral("99998")},
    };
    for (const auto& c : casos) {
        TEtiqueta e = trabalho(c.secundario ? 101 : c.id);
        // In the secondary case the missing id is the secondary one, and the call asks for the
        // secondary.
        if (c.secundario) e.idLayoutImpressaoSecundaria = c.id;
        GeradorTeste g(e);
        // The message is shown first, then EAbort leaves the call; no box is cancelled and the
        // port is never written.
        EXPECT_THROW(g.ImprimirLayout(c.secundario), rtl::EAbort);
        EXPECT_EQ(g.mensagens, (QList<MensagemVista>{{QStringLiteral("Verifique a existência do Layout Informado(") + c.texto +
                                                          QStringLiteral(")!"),
                                                      20, true}}));
        EXPECT_TRUE(g.motivos.isEmpty());
        EXPECT_FALSE(QFile::exists(porta_));
    }
}

// ---------------------------------------------------------------------------------------------
// Template layouts

// What a parameter was sent as: value and kind.
struct Enviado {
    // Parameter name, compared without case by valorDe.
    const char* nome;
    rtl::Variant valor;
    rtl::VarType tipo;
};

// Checks the kind and the value of each expected name only; other bound parameters are not looked
// at.
void conferir(const Gravador::Valores& enviados, const std::vector<Enviado>& esperados) {
    ASSERT_FALSE(enviados.isEmpty()) << "no statement bound the parameters";
    for (const Enviado& e : esperados) {
        const rtl::Variant v = valorDe(enviados, QString::fromUtf8(e.nome));
        EXPECT_EQ(v.type(), e.tipo) << e.nome;
        EXPECT_EQ(v, e.valor) << e.nome << ": " << rtl::VarToStr(v).toStdString();
    }
}

// Both carry a time of day, so the field path's conversion of DATA_VALIDADE to a date shows up as
// a different value.
const double kValidade = rtl::EncodeDate(2026, 12, 31) + rtl::EncodeTime(18, 30, 0);
const double kProducao = rtl::EncodeDate(2026, 12, 1) + rtl::EncodeTime(6, 15, 0);

class Ligacoes : public Renderizacao {
protected:
    static void SetUpTestSuite() {
        Renderizacao::SetUpTestSuite();
        // Without a database the suite inserts nothing; SetUp then fails each test with the
        // database's error.
        if (!BancoZepra::instance().ok()) return;
        executar(QStringLiteral("INSERT INTO ZEPRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (41, 'Linha');"
                                "INSERT INTO ZEPRA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO) VALUES (9, 41, 'L9');"
                                "INSERT INTO ZEPRA_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, ESTACAO, "
                                "RESOLUCAO_IMPRESSORA_ZEBRA) VALUES (55, 41, '") +
                 zepra::NomeEstacao().toLower() + QStringLiteral("', 1);"));
    }
    // Fills every job field the bindings read, with values kComuns and the tests compare against.
    TEtiqueta completo(double id) const {
        TEtiqueta e = trabalho(id);
        e.dataValidade = kValidade;
        e.dataProducao = kProducao;
        e.dataImpressa = kProducao + 1;
        e.banda = 2;
        e.idLoteEntrada = N;
        e.codigoCliente = 5;
        e.codigoProdutoSimilar = 88;
        e.dataAbate = rtl::Variant::fromDateTime(kProducao - 2);
        e.rastreabilidade = QStringLiteral("R-1");
        return e;
    }
};

// What both paths send for the job of completo(): the values and the kinds the table gives them.
const std::vector<Enviado> kComuns = {
    {"NUMERO_CAIXA", QStringLiteral("000123"), rtl::VarType::String},
    {"PESO", 12.5, rtl::VarType::Double},
    {"QUANTIDADE", 7.0, rtl::VarType::Double},
    {"CODIGO_PRODUTO", QStringLiteral("PRD1"), rtl::VarType::String},
    {"DATA_IMPRESSA", rtl::Variant::fromDateTime(kProducao + 1), rtl::VarType::DateTime},
    {"CODIGO_EMPRESA", 3.0, rtl::VarType::Double},
    {"EMPRESA", 3.0, rtl::VarType::Double},
    {"BANDA", 2, rtl::VarType::Integer},
    {"ID_LOTE_ENTRADA", N, rtl::VarType::Null},
    {"MAQUINA", QStringLiteral("55"), rtl::VarType::String},
    {"CLIENTE", 5.0, rtl::VarType::Double},
    {"PRODUTO_SIMILAR", QStringLiteral("88"), rtl::VarType::String},
    {"DATA_ABATE", rtl::Variant::fromDateTime(kProducao - 2), rtl::VarType::DateTime},
};

// One output column per parameter, so every name in the binding table gets bound.
const char* const kSqlLigacoes =
    "SELECT :NUMERO_CAIXA NC, :PESO PS, :QUANTIDADE QT, :CODIGO_PRODUTO CP, :DATA_VALIDADE DV, :DATA_IMPRESSA DI, "
    ":CODIGO_EMPRESA CE, :EMPRESA EM, :BANDA BD, :ID_LOTE_ENTRADA LE, :MAQUINA MQ, :CLIENTE CL, "
    ":PRODUTO_SIMILAR PSM, :DATA_ABATE DA FROM DUAL";

TEST_F(Ligacoes, TemplateTakesTheTableTypesAndValuesAsHeld) {
    // DATA and RASTREABILIDADE appear only in the WHERE clause; the template path binds them, DATA
    // from the production date.
    inserirLayout(110, QString::fromUtf8(kSqlLigacoes) + QStringLiteral(" WHERE :DATA IS NOT NULL AND :RASTREABILIDADE = 'R-1'"), 1,
                  QStringLiteral("<<NC>>|<<CP>>"));
    // A template layout prints even when inactive.
    executar(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP SET ATIVO = 0 WHERE ID_LAYOUT_EXP = 110;"));
    using T = rtl::VarType;
    TEtiqueta e = completo(110);
    {
        Gravador gravador;
        GeradorTeste g(e);
        EXPECT_TRUE(g.ImprimirLayout(false)) << vistas(g.mensagens);
        EXPECT_TRUE(g.etiquetaImpressa);
        EXPECT_EQ(lerArquivo(porta_), QByteArray("000123|PRD1\r\n"));
        EXPECT_TRUE(g.motivos.isEmpty());
        std::vector<Enviado> esperados = kComuns;
        esperados.push_back({"DATA_VALIDADE", rtl::Variant::fromDateTime(kValidade), T::DateTime});
        esperados.push_back({"DATA", rtl::Variant::fromDateTime(kProducao), T::DateTime});
        esperados.push_back({"RASTREABILIDADE", QStringLiteral("R-1"), T::String});
        conferir(gravador.primeiroCom(QStringLiteral("NUMERO_CAIXA")), esperados);
    }
    // A production line names the company.
    e.idLinhaProducao = 9;
    // A set lot entry id is bound as the Double 321 instead of Null.
    e.idLoteEntrada = 321;
    Gravador gravador;
    GeradorTeste g(e);
    EXPECT_TRUE(g.ImprimirLayout(false));
    conferir(gravador.primeiroCom(QStringLiteral("NUMERO_CAIXA")),
             {{"CODIGO_EMPRESA", 41.0, T::Double}, {"EMPRESA", 41.0, T::Double}, {"ID_LOTE_ENTRADA", 321.0, T::Double}});
}

TEST_F(Renderizacao, TemplateFailuresShowTheirMessageAndCancelTheBoxWithTheirReason) {
    inserirLayout(120, QStringLiteral("SELECT :NUMERO_CAIXA NC, :XYZ X FROM DUAL"), 1, QStringLiteral("<<NC>>"));
    inserirLayout(121, QStringLiteral("SELECT :NUMERO_CAIXA NC FROM DUAL"), 1, QStringLiteral("<<NC>>"));
    // The port lies in a folder that does not exist, so opening it fails.
    const QString semPasta = dir_.filePath(QStringLiteral("missing/zebra"));
    const struct {
        double id;
        QString sqlFixa;
        QString porta;
        QString mensagem;
        QString motivo;  // empty: "03-" and the message
    } casos[] = {
        {120, QString(), porta_,
         QStringLiteral("Parâmetro (XYZ) informado no SQL do Layout de Etiqueta (120) não previsto na Rotina de Impressão"),
         QString()},
        // The fixed SQL is offered only what the layout's own SQL asks for.
        {121, QStringLiteral("SELECT :NUMERO_CAIXA NC, :PESO P FROM DUAL"), porta_,
         QStringLiteral("Parâmetro (PESO) informado no SQL do Layout de Etiqueta (121) não previsto na Rotina de Impressão"),
         QString()},
        // A label that could not be sent, as a field label that could not be.
        {121, QString(), semPasta,
         QStringLiteral("Problemas ao abrir conexão com a porta ") + semPasta + QStringLiteral(" da impressora !"), kFalha},
    };
    for (const auto& c : casos) {
        TEtiqueta e = trabalho(c.id);
        e.sqlFixaImpressao = c.sqlFixa;
        e.portaImpressora = c.porta;
        GeradorTeste g(e);
        // Preset to true to show that a failure clears it.
        g.etiquetaImpressa = true;
        EXPECT_FALSE(g.ImprimirLayout(false));
        EXPECT_FALSE(g.etiquetaImpressa);
        EXPECT_EQ(g.mensagens, (QList<MensagemVista>{{c.mensagem, 20, true}}));
        // The box registered for the label is cancelled: it was never printed.
        EXPECT_EQ(g.motivos, QStringList{c.motivo.isEmpty() ? QStringLiteral("03-") + c.mensagem : c.motivo});
        // The regular port stays absent in all three cases; the third wrote to semPasta and failed
        // there.
        EXPECT_FALSE(QFile::exists(porta_));
    }
}

// What a job cannot give a value, found before any job runs: a name outside the binding table; for
// a field layout also a name the table lists without binding it (DATA).
TEST_F(Renderizacao, ParameterWithoutValueIsFoundBeforeAnyJob) {
    // Only the id's kind counts here: 125 is a template and 126 is a field layout; their own SQL
    // is not what is checked.
    inserirLayout(125, QStringLiteral("SELECT 1 X FROM DUAL"), 1, QStringLiteral("<<X>>"));
    inserirLayout(126, QStringLiteral("SELECT 1 X FROM DUAL"), 0);
    const struct {
        double id;
        const char* sql;
        const char* semValor;
    } casos[] = {
        {125, "SELECT :numero_caixa NC, :DATA D, :QUANTIDADE Q FROM DUAL", ""},
        {125, "SELECT :QUANTIDADE Q FROM DUAL WHERE NVL(:PARAM_X, 0) = 0", "PARAM_X"},
        {126, "SELECT :numero_caixa NC, :CODIGO_PRODUTO P FROM DUAL", ""},
        {126, "SELECT :QUANTIDADE Q, :DATA D FROM DUAL", "DATA"},
        {126, "SELECT :Param_X P FROM DUAL", "Param_X"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.sql);
        // An empty result means every name has a value. Names match without case, as
        // ":numero_caixa" shows, and a name without a value comes back as written, for example
        // "Param_X".
        EXPECT_EQ(labels::ParametroSemValor(c.id, QString::fromUtf8(c.sql)), QString::fromUtf8(c.semValor));
    }
}

TEST_F(Renderizacao, TemplateRunsTheFixedSql) {
    // Both columns are needed by the layout's SQL, but the output "F000123" comes from the fixed
    // SQL alone.
    inserirLayout(122, QStringLiteral("SELECT :NUMERO_CAIXA NC, :CODIGO_PRODUTO CP FROM DUAL"), 1, QStringLiteral("<<NC>>"));
    TEtiqueta e = trabalho(122);
    e.sqlFixaImpressao = QStringLiteral("SELECT 'F' || :NUMERO_CAIXA NC FROM DUAL");
    GeradorTeste g(e);
    EXPECT_TRUE(g.ImprimirLayout(false));
    EXPECT_EQ(lerArquivo(porta_), QByteArray("F000123\r\n"));
}

TEST_F(Renderizacao, InternalLabelBindingsAndAdditionalParameters) {
    inserirLayout(130,
                  QStringLiteral("SELECT :EMPRESA EM, :REPRESENTANTE RP, :QUANTIDADE_ETIQUETAS QE, :CODIGO_BARRA CB, "
                                 ":CODIGO_EMPRESA CE, :CODIGO_PRODUTO CP, :LOTE_EXTRA LX FROM DUAL"),
                  1, QStringLiteral("<<EM>>|<<RP>>|<<QE>>|<<CB>>|<<CE>>|<<CP>>|<<LX>>"));
    db::Query adicionais;
    // One row per additional parameter: name, then value. CODIGO_PRODUTO is offered as 'OUTRO',
    // yet the output keeps the job's PRD1, while LOTE_EXTRA, which the job does not bind, takes
    // 'L9'.
    adicionais.sql() << QStringLiteral("SELECT 'CODIGO_PRODUTO' PARAMETRO, 'OUTRO' VALOR FROM DUAL "
                                       "UNION ALL SELECT 'LOTE_EXTRA', 'L9' FROM DUAL");
    adicionais.open();
    adicionais.last();  // the step reads from the first row
    TEtiqueta e = trabalho(130);
    // The output "PRD1|7|7|7891234|3|PRD1|L9" shows the internal bindings: EMPRESA carries the
    // product code rather than company 3, and CODIGO_BARRA the internal bar code.
    e.qtdEtiquetas = 7;
    e.codigoBarrasEtiquetaInterna = QStringLiteral("7891234");
    e.Q_ParametrosAdicionais = &adicionais;
    {
        GeradorTeste g(e, true);
        EXPECT_TRUE(g.ImprimirLayout(false));
        EXPECT_EQ(lerArquivo(porta_), QByteArray("PRD1|7|7|7891234|3|PRD1|L9\r\n"));
        EXPECT_TRUE(g.mensagens.isEmpty());
    }
    // A job that is not internal has no additional parameters.
    QFile::remove(porta_);
    GeradorTeste g(e, false);
    // The first name outside the non-internal table, REPRESENTANTE, fails the call before anything
    // is written.
    EXPECT_FALSE(g.ImprimirLayout(false));
    ASSERT_EQ(g.mensagens.size(), 1);
    EXPECT_TRUE(g.mensagens[0].texto.startsWith(QStringLiteral("Parâmetro (REPRESENTANTE)"))) << g.mensagens[0].texto.toStdString();
    EXPECT_FALSE(QFile::exists(porta_));
}

// ---------------------------------------------------------------------------------------------
// Field layouts

TEST_F(Renderizacao, FieldLabelReachesTheMappedPortInTheAnsiCodePage) {
    inserirLayout(200, QStringLiteral("SELECT :NUMERO_CAIXA CAIXA, :PESO + 0 PESO FROM DUAL"), 0);
    // Field widths are applied here: "Caixa:" is padded to 8 and "000123" to 10, giving "Caixa:
    // 000123    |".
    inserirRegistro(2001, 200, 1, 1);  // fixed: padded between fields
    inserirCampo(20011, 2001, 1, N, QStringLiteral("Caixa:"), N, 8, 0);
    inserirCampo(20012, 2001, 2, QStringLiteral("V"), QStringLiteral("CAIXA"), N, 10, 0);
    inserirCampo(20013, 2001, 3, N, QStringLiteral("|"), N, 1, 0);
    // In the free record the widths are Null: the label text, the weight with format 9G990D000
    // (12.5 becomes "12,500") and " Ação" follow one another, the accented letters one byte each.
    inserirRegistro(2002, 200, 2, 0);  // free
    inserirCampo(20021, 2002, 1, N, QStringLiteral("Peso "), N, N, 0);
    inserirCampo(20022, 2002, 2, QStringLiteral("V"), QStringLiteral("PESO"), QStringLiteral("9G990D000"), N, 1);
    inserirCampo(20023, 2002, 3, N, QStringLiteral(" Ação"), N, N, 0);
    // The port name COM1 is mapped to com1.txt in the ports folder. The old contents are there to
    // show that the label replaces them.
    const QString com1 = QDir(labels::testing::pastaPortas()).filePath(QStringLiteral("com1.txt"));
    gravarArquivo(com1, "old contents");

    TEtiqueta e = trabalho(200);
    e.portaImpressora = QStringLiteral("COM1");
    GeradorTeste g(e);
    g.etiquetaImpressa = false;
    EXPECT_TRUE(g.ImprimirLayout(false)) << vistas(g.mensagens);
    EXPECT_TRUE(g.etiquetaImpressa);
    // The label file's lines go to the port as one line.
    EXPECT_EQ(lerArquivo(com1), QByteArray("Caixa:  000123    |Peso 12,500 A\xe7\xe3o\r\n"));
    EXPECT_TRUE(g.mensagens.isEmpty()) << vistas(g.mensagens);
    EXPECT_TRUE(g.motivos.isEmpty());
    // The field path is not marked as printed through the library.
    EXPECT_FALSE(g.Impressaodll);
    EXPECT_TRUE(carimbado(200));
    // The label file is gone.
    EXPECT_TRUE(QDir(pastaEtiquetas()).exists());
    // The folder was made for the label and is left, empty.
    EXPECT_EQ(arquivosEtiqueta(), QStringList());
}

TEST_F(Ligacoes, FieldPathDeclaresTypesAndConvertsValues) {
    // Only NC is printed, but every parameter of kSqlLigacoes is bound, so all bindings show up in
    // the recorder.
    layoutCampos(210, QString::fromUtf8(kSqlLigacoes), {QStringLiteral("NC")});
    using T = rtl::VarType;
    Gravador gravador;
    GeradorTeste g(completo(210));
    EXPECT_TRUE(g.ImprimirLayout(false)) << vistas(g.mensagens);
    EXPECT_EQ(lerArquivo(porta_), QByteArray("000123\r\n"));
    std::vector<Enviado> esperados = kComuns;
    // Set as a date: the time of day is dropped.
    esperados.push_back({"DATA_VALIDADE", rtl::Variant::fromDateTime(rtl::EncodeDate(2026, 12, 31)), T::DateTime});
    conferir(gravador.primeiroCom(QStringLiteral("NUMERO_CAIXA")), esperados);
}

// The company of the field path: the line's, and the job's when the line gives none.
TEST_F(Ligacoes, FieldPathCompanyFallsBackToTheJobsWhenTheLineHasNone) {
    layoutCampos(211, QStringLiteral("SELECT :NUMERO_CAIXA NC, :CODIGO_EMPRESA CE, :EMPRESA EM FROM DUAL"),
                 {QStringLiteral("NC"), QStringLiteral("CE"), QStringLiteral("EM")});
    // 21102 and 21103 are the CE and EM fields of layout 211 (211 * 100 + order). The '990' format
    // prints 41 as "41".
    executar(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP_CAMPO SET FORMATO = '990' WHERE ID_LAYOUT_EXP_CAMPO IN (21102, 21103);"));
    const struct {
        long double linha;
        rtl::Variant empresa;
        rtl::Variant esperado;
        QByteArray impresso;
    } casos[] = {
        {9, 3, 41.0, "0001234141\r\n"},
        {0, 3, 3.0, "00012333\r\n"},
        {77, 3, 3.0, "00012333\r\n"},  // no such line
        {77, N, N, "000123\r\n"},
    };
    for (const auto& c : casos) {
        QFile::remove(porta_);
        TEtiqueta e = trabalho(211);
        e.idLinhaProducao = c.linha;
        e.codigoEmpresa = c.empresa;
        Gravador gravador;
        GeradorTeste g(e);
        EXPECT_TRUE(g.ImprimirLayout(false)) << static_cast<double>(c.linha) << vistas(g.mensagens);
        EXPECT_TRUE(g.motivos.isEmpty()) << static_cast<double>(c.linha);
        EXPECT_EQ(lerArquivo(porta_), c.impresso) << static_cast<double>(c.linha);
        const rtl::VarType tipo = c.esperado.isNull() ? rtl::VarType::Null : rtl::VarType::Double;
        conferir(gravador.primeiroCom(QStringLiteral("NUMERO_CAIXA")),
                 {{"CODIGO_EMPRESA", c.esperado, tipo}, {"EMPRESA", c.esperado, tipo}});
    }
}

// The job's fixed SQL replaces the layout's as the data query, with the parameters it asks for itself.
TEST_F(Renderizacao, FieldPathRunsTheFixedSqlWhenNotBlank) {
    // The layout's own SQL prefixes "L", the fixed one "F", so the output shows which query ran.
    layoutCampos(212, QStringLiteral("SELECT 'L' || :NUMERO_CAIXA NC FROM DUAL"), {QStringLiteral("NC")});
    const struct {
        QString sqlFixa;
        QByteArray impresso;
    } casos[] = {
        {QStringLiteral("  SELECT 'F' || :NUMERO_CAIXA || :CODIGO_PRODUTO NC FROM DUAL  "), "F000123PRD1\r\n"},
        {QStringLiteral(" \t "), "L000123\r\n"},
    };
    for (const auto& c : casos) {
        QFile::remove(porta_);
        TEtiqueta e = trabalho(212);
        e.sqlFixaImpressao = c.sqlFixa;
        GeradorTeste g(e);
        EXPECT_TRUE(g.ImprimirLayout(false)) << vistas(g.mensagens);
        EXPECT_EQ(lerArquivo(porta_), c.impresso);
        EXPECT_TRUE(g.motivos.isEmpty());
    }
}

// Failures while the label is built: one message, then "03-" and "04-"; nothing reaches the port.
TEST_F(Renderizacao, BuildFailuresCancelWithTheRenderingMessage) {
    const struct {
        double id;
        QString sql;
        QString coluna;
        std::function<void(TEtiqueta&)> ajuste;
        QString erro;  // the error's own text; empty: any
    } casos[] = {
        {220, QStringLiteral("SELECT :NUMERO_CAIXA NC, :XYZ X FROM DUAL"), QStringLiteral("NC"), nullptr,
         QStringLiteral("No value for parameter 'XYZ'")},
        // DATA is offered to templates only.
        {221, QStringLiteral("SELECT :DATA D FROM DUAL"), QStringLiteral("D"), nullptr, QStringLiteral("No value for parameter 'DATA'")},
        // A Null converted to a number.
        {222, QStringLiteral("SELECT :ID_CARCACA_PESAGEM C FROM DUAL"), QStringLiteral("C"),
         [](TEtiqueta& e) { e.idCarcacaPesagem = N; }, QString()},
        // A field naming no column of the data query.
        {223, QStringLiteral("SELECT :NUMERO_CAIXA NC FROM DUAL"), QStringLiteral("NAO_EXISTE"), nullptr, QString()},
        {224, QStringLiteral("SELECT FROM WHERE"), QStringLiteral("NC"), nullptr, QString()},
    };
    for (const auto& c : casos) {
        layoutCampos(c.id, c.sql, {c.coluna});
        TEtiqueta e = trabalho(c.id);
        if (c.ajuste) c.ajuste(e);
        GeradorTeste g(e);
        EXPECT_FALSE(g.ImprimirLayout(false)) << c.id;
        EXPECT_FALSE(g.etiquetaImpressa);
        ASSERT_EQ(g.mensagens.size(), 1) << c.id << vistas(g.mensagens);
        const MensagemVista& m = g.mensagens[0];
        EXPECT_TRUE(m.texto.startsWith(erroRenderizacao(c.id))) << m.texto.toStdString();
        EXPECT_GT(m.texto.size(), erroRenderizacao(c.id).size()) << c.id;
        if (!c.erro.isEmpty()) {
            EXPECT_EQ(m.texto, erroRenderizacao(c.id) + c.erro);
        }
        // Rendering errors use font size 9; the other messages in these tests use 20.
        EXPECT_EQ(m.tamanho, 9);
        EXPECT_TRUE(m.som);
        // The first reason repeats the full message after "03-"; the send reason follows.
        EXPECT_EQ(g.motivos, (QStringList{QStringLiteral("03-") + m.texto, kFalha}));
        EXPECT_FALSE(QFile::exists(porta_)) << c.id;
        // The layout is stamped even though the label was never built, and no label file is left
        // behind.
        EXPECT_TRUE(carimbado(c.id)) << c.id;
        EXPECT_EQ(arquivosEtiqueta(), QStringList()) << c.id;
        EXPECT_FALSE(g.Impressaodll);
    }
}

// The second row of the line query fails while the label file is being written: the file is not sent.
TEST_F(Renderizacao, UnfinishedLabelFileIsNeverSent) {
    layoutCampos(225, QStringLiteral("SELECT TO_NUMBER(V) N FROM (SELECT '1' V FROM DUAL UNION ALL SELECT 'x' V FROM DUAL)"),
                 {QStringLiteral("N")});
    // Format '0' makes the field numeric; the first row converts and the second fails with the
    // engine's ORA-01722.
    executar(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP_CAMPO SET FORMATO = '0' WHERE ID_LAYOUT_EXP_CAMPO = 22501;"));
    GeradorTeste g(trabalho(225));
    EXPECT_FALSE(g.ImprimirLayout(false));
    EXPECT_FALSE(g.etiquetaImpressa);
    ASSERT_EQ(g.mensagens.size(), 1) << vistas(g.mensagens);
    EXPECT_TRUE(g.mensagens[0].texto.startsWith(erroRenderizacao(225) + QStringLiteral("ORA-01722"))) << vistas(g.mensagens);
    EXPECT_EQ(g.motivos, (QStringList{QStringLiteral("03-") + g.mensagens[0].texto, kFalha}));
    EXPECT_FALSE(QFile::exists(porta_));
    EXPECT_EQ(arquivosEtiqueta(), QStringList());
}

TEST_F(Renderizacao, InactiveFieldLayoutIsRefused) {
    layoutCampos(230, QStringLiteral("SELECT :NUMERO_CAIXA NC FROM DUAL"), {QStringLiteral("NC")});
    layoutCampos(231, QStringLiteral("SELECT :NUMERO_CAIXA NC FROM DUAL"), {QStringLiteral("NC")});
    // ATIVO 0 and ATIVO Null are both refused for field layouts, whereas a template prints even
    // when inactive.
    executar(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP SET ATIVO = 0 WHERE ID_LAYOUT_EXP = 230;"
                            "UPDATE ZEPRA_VEN.LAYOUT_EXP SET ATIVO = NULL WHERE ID_LAYOUT_EXP = 231;"));
    for (double id : {230.0, 231.0}) {
        GeradorTeste g(trabalho(id));
        EXPECT_FALSE(g.ImprimirLayout(false));
        const QString erro = erroRenderizacao(id) + QStringLiteral("Operation aborted");
        // Two messages: the inactive notice at size 20, then the rendering error wrapping
        // "Operation aborted" at size 9; the reason carries the second.
        EXPECT_EQ(g.mensagens, (QList<MensagemVista>{{QStringLiteral("O Layout Informado(") + rtl::FloatToStr(id) +
                                                          QStringLiteral(") encontra-se inativo! Por favor, verifique!"),
                                                      20, true},
                                                     {erro, 9, true}}))
            << vistas(g.mensagens);
        EXPECT_EQ(g.motivos, (QStringList{QStringLiteral("03-") + erro, kFalha}));
        EXPECT_FALSE(QFile::exists(porta_));
    }
}

TEST_F(Renderizacao, NoRowsListsTheParametersAndCancelsTwice) {
    layoutCampos(240, QStringLiteral("SELECT :NUMERO_CAIXA NC FROM DUAL WHERE :PESO > 100"), {QStringLiteral("NC")});
    GeradorTeste g(trabalho(240));
    g.etiquetaImpressa = true;
    EXPECT_FALSE(g.ImprimirLayout(false));
    EXPECT_FALSE(g.etiquetaImpressa);
    // Each bound parameter is listed as "NAME = value" followed by "\r" (12.5 as "12,5"), then the
    // count of parameters.
    const QString texto = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (240) ! Parametros: "
                                         "NUMERO_CAIXA = 000123\rPESO = 12,5\rTotal parametros: 2");
    // The port channel fails without a message of its own: nothing was written.
    EXPECT_EQ(g.mensagens, (QList<MensagemVista>{{texto, 20, true}})) << vistas(g.mensagens);
    // No rows gives "02-" rather than "03-", followed by the send reason.
    EXPECT_EQ(g.motivos, (QStringList{QStringLiteral("02-") + texto, kFalha}));
    EXPECT_TRUE(carimbado(240));
    EXPECT_FALSE(QFile::exists(porta_));
    EXPECT_EQ(arquivosEtiqueta(), QStringList());
}

// The label folder is this user's alone: made private, and refused (the box cancelled, nothing
// written) when another user owns it, when others may enter it, or when a link stands in its place.
TEST_F(Renderizacao, LabelFolderIsPrivateAndAnyOtherIsRefused) {
    layoutCampos(255, QStringLiteral("SELECT 'L' || :NUMERO_CAIXA NC FROM DUAL"), {QStringLiteral("NC")});
    {
        GeradorTeste g(trabalho(255));
        EXPECT_TRUE(g.ImprimirLayout(false)) << vistas(g.mensagens);
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(pastaEtiquetas()).constData(), &info), 0);
        // The folder was created for the label with mode 0700 and belongs to the effective user.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
    QTemporaryDir outro;
    const struct {
        const char* nome;
        std::function<bool()> preparar;  // false: not possible for this user
        QString motivo;
    } casos[] = {
        {"open to others",
         [] { return ::chmod(QFile::encodeName(pastaEtiquetas()).constData(), 0777) == 0; },
         QStringLiteral("\" está aberta a outros usuários (permissões 777); só o seu dono pode ter acesso a ela.")},
        {"readable by the group",
         [] { return ::chmod(QFile::encodeName(pastaEtiquetas()).constData(), 0750) == 0; },
         QStringLiteral("\" está aberta a outros usuários (permissões 750); só o seu dono pode ter acesso a ela.")},
        // Giving a folder to another user takes root: the case runs where the tests run as root (CI).
        {"another user's",
         [] { return ::geteuid() != 0 || ::chown(QFile::encodeName(pastaEtiquetas()).constData(), 65534, 65534) == 0; },
         QStringLiteral("\" pertence a outro usuário.")},
        {"a link to another folder",
         [&] {
             return QDir(pastaEtiquetas()).removeRecursively() && QFile::link(outro.path(), pastaEtiquetas());
         },
         QStringLiteral("\" não é uma pasta (um link ou um arquivo tem o seu nome).")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // A link or file under the folder's name, and a real folder, are both removed, so
        // labels::PastaEtiquetas() makes a fresh private folder before each case is prepared.
        QFile::remove(pastaEtiquetas());
        QDir(pastaEtiquetas()).removeRecursively();
        labels::PastaEtiquetas();
        ASSERT_TRUE(c.preparar());
        // For a non-root user the preparation above did nothing, so the ownership case is skipped.
        if (c.motivo.contains(QStringLiteral("outro usuário")) && ::geteuid() != 0) continue;
        QFile::remove(porta_);
        GeradorTeste g(trabalho(255));
        EXPECT_FALSE(g.ImprimirLayout(false));
        // The message is the rendering prefix, then the folder's quoted path and the case's
        // reason.
        const QString erro = erroRenderizacao(255) + QStringLiteral("A pasta de etiquetas \"") + pastaEtiquetas() + c.motivo;
        EXPECT_EQ(g.mensagens, (QList<MensagemVista>{{erro, 9, true}})) << vistas(g.mensagens);
        EXPECT_EQ(g.motivos, (QStringList{QStringLiteral("03-") + erro, kFalha}));
        EXPECT_FALSE(QFile::exists(porta_));
        // Nothing was written through the link either.
        EXPECT_TRUE(QDir(outro.path()).isEmpty());
    }
    // Leaves no link or altered folder for the tests that follow.
    QFile::remove(pastaEtiquetas());
    QDir(pastaEtiquetas()).removeRecursively();
}

// A link planted under the label file's name is not followed: the label takes the next name and the
// link's target stays as it was.
TEST_F(Renderizacao, LinkPlantedUnderTheFileNameIsNotFollowed) {
    layoutCampos(256, QStringLiteral("SELECT 'L' || :NUMERO_CAIXA NC FROM DUAL"), {QStringLiteral("NC")});
    labels::PastaEtiquetas();
    const QString alvo = dir_.filePath(QStringLiteral("alvo"));
    gravarArquivo(alvo, "DO OUTRO");
    const QString ausente = dir_.filePath(QStringLiteral("ausente"));
    // Links under the names the two labels would take: one to an existing file, one to a path that
    // does not exist. Neither may be written through.
    ASSERT_TRUE(QFile::link(alvo, pastaEtiquetas() + QStringLiteral("/etiqueta_000123")));
    ASSERT_TRUE(QFile::link(ausente, pastaEtiquetas() + QStringLiteral("/etiqueta_000124")));
    for (const char* caixa : {"000123", "000124"}) {
        SCOPED_TRACE(caixa);
        QFile::remove(porta_);
        TEtiqueta e = trabalho(256);
        e.numeroCaixa = QString::fromUtf8(caixa);
        GeradorTeste g(e);
        EXPECT_TRUE(g.ImprimirLayout(false)) << vistas(g.mensagens);
        // Each label still reaches the port under another name, and its file is gone afterwards.
        EXPECT_EQ(lerArquivo(porta_), QByteArray("L") + caixa + "\r\n");
    }
    // The existing target keeps its contents, and the missing one is not created.
    EXPECT_EQ(lerArquivo(alvo), QByteArray("DO OUTRO"));
    EXPECT_FALSE(QFileInfo::exists(ausente));
    // Only the two links are left in the folder, untouched.
    EXPECT_EQ(QDir(pastaEtiquetas()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("etiqueta_000123"), QStringLiteral("etiqueta_000124")}));
    EXPECT_EQ(QFileInfo(pastaEtiquetas() + QStringLiteral("/etiqueta_000124")).symLinkTarget(), ausente);
}

TEST_F(Renderizacao, TakenFileNameGetsTheTimeSuffixAndExhaustedRetriesAbort) {
    layoutCampos(250, QStringLiteral("SELECT 'L' || :NUMERO_CAIXA NC FROM DUAL"), {QStringLiteral("NC")});
    labels::PastaEtiquetas();
    const QString ocupado = pastaEtiquetas() + QStringLiteral("/etiqueta_000123");
    // Another job's file under the name this label would take, so the label has to move to a
    // suffixed name.
    gravarArquivo(ocupado, "OUTRO TRABALHO");
    {
        GeradorTeste g(trabalho(250));
        EXPECT_TRUE(g.ImprimirLayout(false)) << vistas(g.mensagens);
        EXPECT_EQ(lerArquivo(porta_), QByteArray("L000123\r\n"));
        // The other job's file is neither sent nor deleted.
        EXPECT_EQ(lerArquivo(ocupado), QByteArray("OUTRO TRABALHO"));
        EXPECT_EQ(arquivosEtiqueta(), QStringList{QStringLiteral("etiqueta_000123")});
    }
    // Every suffixed name of the coming seconds taken as well: the retries run out.
    QFile::remove(porta_);
    // Dates count in days, so s / 86400.0 adds s seconds. Names from two seconds before to thirty
    // seconds after now are taken, covering every suffix the retries can try.
    const double agora = rtl::Now();
    QStringList tomados{QStringLiteral("etiqueta_000123")};
    for (int s = -2; s <= 30; ++s) {
        const QString nome = QStringLiteral("etiqueta_000123") +
                             rtl::FormatDateTime(QStringLiteral("DDMMYY_HH_NN_SS"), agora + s / 86400.0);
        gravarArquivo(pastaEtiquetas() + u'/' + nome, "OUTRO");
        tomados << nome;
    }
    // Sorted to match arquivosEtiqueta's name order. After the failure exactly these files remain:
    // the job created none.
    tomados.sort();
    GeradorTeste g(trabalho(250));
    EXPECT_FALSE(g.ImprimirLayout(false));
    const QString erro = erroRenderizacao(250) + QStringLiteral("Operation aborted");
    EXPECT_EQ(g.mensagens, (QList<MensagemVista>{{erro, 9, true}})) << vistas(g.mensagens);
    EXPECT_EQ(g.motivos, (QStringList{QStringLiteral("03-") + erro, kFalha}));
    EXPECT_FALSE(QFile::exists(porta_));
    EXPECT_EQ(arquivosEtiqueta(), tomados);
    EXPECT_EQ(lerArquivo(ocupado), QByteArray("OUTRO TRABALHO"));
}

TEST_F(Renderizacao, UnicodeLayoutSendsTheDecodedTextItself) {
    // "Aç" as UTF-16LE hex, and a plain column.
    layoutCampos(260, QStringLiteral("SELECT '4100E700' HX, :NUMERO_CAIXA NC FROM DUAL"), {QStringLiteral("HX")}, "U");
    // A second field in record 2600, the record layoutCampos made for layout 260, so the decoded
    // text is followed by the box number.
    inserirCampo(26002, 2600, 2, QStringLiteral("V"), QStringLiteral("NC"), N, 20, 1);
    {
        GeradorTeste g(trabalho(260));
        EXPECT_TRUE(g.ImprimirLayout(false)) << vistas(g.mensagens);
        EXPECT_TRUE(g.etiquetaImpressa);
        // The decoded text reaches the port as UTF-8, two bytes for the accented letter, unlike
        // the one-byte letters of the field path.
        EXPECT_EQ(lerArquivo(porta_), QByteArray("A\xc3\xa7" "000123\r\n"));
        EXPECT_TRUE(g.motivos.isEmpty());
        EXPECT_FALSE(g.Impressaodll);
        EXPECT_EQ(arquivosEtiqueta(), QStringList());
    }
    // A failed send: not printed, no message, nothing cancelled.
    TEtiqueta e = trabalho(260);
    e.portaImpressora = dir_.filePath(QStringLiteral("missing/zebra"));
    GeradorTeste g(e);
    EXPECT_FALSE(g.ImprimirLayout(false));
    EXPECT_FALSE(g.etiquetaImpressa);
    EXPECT_TRUE(g.mensagens.isEmpty()) << vistas(g.mensagens);
    EXPECT_TRUE(g.motivos.isEmpty());
    EXPECT_FALSE(g.Impressaodll);
    EXPECT_EQ(arquivosEtiqueta(), QStringList());
}

// Unlike the Unicode path, a field label that cannot be sent shows the port's messages and cancels
// with the send reason only, without a "03-" reason.
TEST_F(Renderizacao, FailedPortSendCancelsWithFalhaNaImpressao) {
    layoutCampos(270, QStringLiteral("SELECT :NUMERO_CAIXA NC FROM DUAL"), {QStringLiteral("NC")});
    TEtiqueta e = trabalho(270);
    e.portaImpressora = dir_.filePath(QStringLiteral("missing/zebra"));
    GeradorTeste g(e);
    EXPECT_FALSE(g.ImprimirLayout(false));
    EXPECT_FALSE(g.etiquetaImpressa);
    // The port channel's own messages, the first about the port.
    ASSERT_FALSE(g.mensagens.isEmpty());
    // Only the first message is fixed; any that follow come from the port channel.
    EXPECT_EQ(g.mensagens[0], (MensagemVista{QStringLiteral("Problemas ao abrir a porta ") + e.portaImpressora +
                                                 QStringLiteral(" da impressora !"),
                                             20, true}))
        << vistas(g.mensagens);
    EXPECT_EQ(g.motivos, QStringList{kFalha});
    EXPECT_EQ(arquivosEtiqueta(), QStringList());
}

TEST_F(Renderizacao, SlaughterRegistryIsMarkedAfterTheStampBeforeTheSend) {
    layoutCampos(280, QStringLiteral("SELECT :NUMERO_CAIXA NC FROM DUAL"), {QStringLiteral("NC")});
    const struct {
        bool marcar;
        // The slaughter registry is updated only when the flag is set and the badge is not blank;
        // two spaces count as blank.
        QString cracha;
        int chamadas;
    } casos[] = {
        {true, QStringLiteral("AB12"), 1},
        {true, QStringLiteral("  "), 0},
        {false, QStringLiteral("AB12"), 0},
    };
    for (const auto& c : casos) {
        // The stamp is cleared so that the check made during the call reflects this run.
        executar(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP SET DATA_UTILIZACAO = NULL WHERE ID_LAYOUT_EXP = 280;"));
        QFile::remove(porta_);
        TEtiqueta e = trabalho(280);
        e.setaImpressaoClassificacaoFinalRastreabilidade = c.marcar;
        e.cracha = c.cracha;
        GeradorTeste g(e);
        // enviadoAntes starts true, so the check passes only when the callback really ran and saw
        // no port file.
        bool carimbadoAntes = false, enviadoAntes = true;
        QString cracha;
        g.aoAtualizarRegistroAbate = [&](const TEtiqueta& etq) {
            carimbadoAntes = carimbado(280);
            enviadoAntes = QFile::exists(porta_);
            cracha = etq.cracha;
        };
        EXPECT_TRUE(g.ImprimirLayout(false));
        EXPECT_EQ(g.registrosAbate, c.chamadas) << c.cracha.toStdString();
        if (c.chamadas == 0) continue;
        EXPECT_TRUE(carimbadoAntes);
        EXPECT_FALSE(enviadoAntes);
        // The job's badge is passed on unchanged.
        EXPECT_EQ(cracha, c.cracha);
        EXPECT_EQ(lerArquivo(porta_), QByteArray("000123\r\n"));
    }
}

// The spooler channel against a cupsd of this test whose default queue is a raw listener.
class RenderizacaoSpool : public Renderizacao {
protected:
    static void SetUpTestSuite() {
        Renderizacao::SetUpTestSuite();
        // One cupsd for the whole suite. When it cannot start, the reason is kept and each test is
        // skipped in SetUp.
        cupsd_ = new print::testing::Cupsd;
        iniciado_ = cupsd_->start(&motivo_);
        if (!iniciado_) return;
        zebra_ = new print::testing::RawPrinterListener;
        // The queue forwards jobs raw to the local listener and becomes the default queue, so the
        // job names no queue.
        pronto_ = cupsd_->addRawQueue(kFila, QStringLiteral("socket://127.0.0.1:%1").arg(zebra_->port()), &motivo_) &&
                  cupsd_->setDefault(kFila, &motivo_);
    }
    static void TearDownTestSuite() {
        delete cupsd_;
        delete zebra_;
    }
    void SetUp() override {
        // A cupsd that did not start skips the test; one that started but could not set up its
        // queue fails it.
        if (!iniciado_) GTEST_SKIP() << "cupsd cannot start on this machine: " << motivo_.toStdString();
        ASSERT_TRUE(pronto_) << motivo_.toStdString();
        Renderizacao::SetUp();
    }
    TEtiqueta trabalhoSpool(double id) const {
        TEtiqueta e = trabalho(id);
        e.usaSpoolImpressora = true;
        return e;
    }
    static QByteArray proximo(int antes) {
        // Waits for one job more than were there before; a placeholder that can never match is
        // returned when none arrives.
        const QList<QByteArray> jobs = zebra_->waitForJobs(antes + 1);
        return jobs.size() == antes + 1 ? jobs.last() : QByteArray("<nothing arrived>");
    }
    // The title of the queue's latest job: the name of the label file that was spooled.
    static QString ultimoTitulo() { return cupsd_->jobTitle(kFila, cupsd_->lastJobId(kFila)); }

    static inline const QString kFila = QStringLiteral("ZEBRA_ETIQUETAS");
    static inline print::testing::Cupsd* cupsd_ = nullptr;
    static inline print::testing::RawPrinterListener* zebra_ = nullptr;
    static inline bool iniciado_ = false;
    static inline bool pronto_ = false;
    static inline QString motivo_;
};

TEST_F(RenderizacaoSpool, LabelFileIsSpooledByteForByteUnderItsName) {
    layoutCampos(300, QStringLiteral("SELECT :NUMERO_CAIXA NC, 'Ação' T FROM DUAL"), {QStringLiteral("NC")});
    // A second record with the text column, so the spooled file holds two lines. The spooler gets
    // them as written, each ending in "\r\n", whereas the port path joins them into one line.
    inserirRegistro(3002, 300, 2, 0);
    inserirCampo(30021, 3002, 1, QStringLiteral("V"), QStringLiteral("T"), N, 20, 1);
    labels::PastaEtiquetas();
    // The taken name makes the first case print under a name with the time suffix, and this file
    // stays the only one in the folder.
    gravarArquivo(pastaEtiquetas() + QStringLiteral("/etiqueta_000123"), "OUTRO TRABALHO");
    const struct {
        QString caixa;
        QString titulo;  // pattern of the job's title
    } casos[] = {
        // The name is taken: the time of day follows the box number.
        {QStringLiteral("000123"), QStringLiteral("^etiqueta_000123\\d{6}_\\d{2}_\\d{2}_\\d{2}$")},
        // A box number cannot lead out of the label folder.
        {QStringLiteral("../../x/y"), QStringLiteral("^etiqueta_\\.\\._\\.\\._x_y$")},
    };
    for (const auto& c : casos) {
        TEtiqueta e = trabalhoSpool(300);
        e.numeroCaixa = c.caixa;
        GeradorTeste g(e);
        const int antes = zebra_->received().size();
        EXPECT_TRUE(g.ImprimirLayout(false)) << vistas(g.mensagens);
        EXPECT_TRUE(g.etiquetaImpressa);
        EXPECT_EQ(proximo(antes), c.caixa.toUtf8() + QByteArray("\r\nA\xe7\xe3o\r\n"));
        EXPECT_TRUE(QRegularExpression(c.titulo).match(ultimoTitulo()).hasMatch()) << ultimoTitulo().toStdString();
        EXPECT_TRUE(g.mensagens.isEmpty()) << vistas(g.mensagens);
        EXPECT_TRUE(g.motivos.isEmpty());
        EXPECT_EQ(arquivosEtiqueta(), QStringList{QStringLiteral("etiqueta_000123")});
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + QStringLiteral("/x")));
}

TEST_F(RenderizacaoSpool, NoRowsAlsoShowsTheSpoolerFailure) {
    layoutCampos(310, QStringLiteral("SELECT :NUMERO_CAIXA NC FROM DUAL WHERE 1 = 0"), {QStringLiteral("NC")});
    GeradorTeste g(trabalhoSpool(310));
    const int antes = zebra_->received().size();
    EXPECT_FALSE(g.ImprimirLayout(false));
    const QString texto = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (310) ! Parametros: "
                                         "NUMERO_CAIXA = 000123\rTotal parametros: 1");
    // With the spooler, no rows gives a second message about the transfer, which the port path
    // does not show.
    ASSERT_EQ(g.mensagens.size(), 2) << vistas(g.mensagens);
    EXPECT_EQ(g.mensagens[0], (MensagemVista{texto, 20, true}));
    EXPECT_TRUE(g.mensagens[1].texto.startsWith(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!")))
        << vistas(g.mensagens);
    EXPECT_EQ(g.motivos, (QStringList{QStringLiteral("02-") + texto, kFalha}));
    // Nothing reached the printer.
    EXPECT_EQ(zebra_->received().size(), antes);
}

}  // namespace
