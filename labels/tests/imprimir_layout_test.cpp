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

const rtl::Variant N = rtl::Variant::null();
const QString kFalha = QStringLiteral("04-Falha na impressão");

// The generator with its messages and cancellation reasons recorded instead of acted on.
struct GeradorTeste : labels::TGeraEtiquetaTesteira {
    GeradorTeste(const TEtiqueta& e, bool interna = false)
        : TGeraEtiquetaTesteira(e, interna, [this](const std::function<void()>&) {
              mensagens.append({mensagemSincronizada, tamanhoFonteMsg, disparaSomErro});
          }) {}
    void CancelarLoteEntrada(const QString& motivo) override { motivos << motivo; }
    void AtualizarRegistroAbate(TEtiqueta etq) override {
        ++registrosAbate;
        if (aoAtualizarRegistroAbate) aoAtualizarRegistroAbate(etq);
    }
    QList<MensagemVista> mensagens;
    QStringList motivos;
    int registrosAbate = 0;
    std::function<void(const TEtiqueta&)> aoAtualizarRegistroAbate;
};

// Statements with the values bound to them.
class Gravador : public db::StatementObserver {
public:
    using Valores = QList<QPair<QString, rtl::Variant>>;
    Gravador() { db::setStatementObserver(this); }
    ~Gravador() override { db::setStatementObserver(nullptr); }
    void statementSent(const QString&, const QString&, const Valores& v) override {
        std::lock_guard lock(m_);
        envios_ << v;
    }
    // The values of the first statement that bound `nome`.
    Valores primeiroCom(const QString& nome) {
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

rtl::Variant valorDe(const Gravador::Valores& v, const QString& nome) {
    for (const auto& par : v)
        if (par.first.compare(nome, Qt::CaseInsensitive) == 0) return par.second;
    return rtl::Variant();
}

// Readable messages in failures.
std::string vistas(const QList<MensagemVista>& ms) {
    std::string s;
    for (const MensagemVista& m : ms) s += "[" + m.texto.toStdString() + " | " + std::to_string(m.tamanho) + (m.som ? " | som]" : "]");
    return s;
}

QString pastaEtiquetas() { return QDir::tempPath() + QStringLiteral("/ZEPRA"); }

QStringList arquivosEtiqueta() {
    return QDir(pastaEtiquetas()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

QString erroRenderizacao(double id) {
    return QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r") + rtl::FloatToStr(id) +
           QStringLiteral(" - teste!\r\r");
}

class Renderizacao : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The label folder lives under the temporary folder: a private one for this program.
        static QTemporaryDir* temporaria = new QTemporaryDir;
        qputenv("TMPDIR", QFile::encodeName(temporaria->path()));
    }
    void SetUp() override {
        BancoZepra& b = BancoZepra::instance();
        ASSERT_TRUE(b.ok()) << b.erro().toStdString();
        QDir(pastaEtiquetas()).removeRecursively();
        porta_ = dir_.filePath(QStringLiteral("zebra.prn"));
    }
    static void executar(const QString& sql) { BancoZepra::instance().script(sql); }

    TEtiqueta trabalho(double idLayout) const {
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
        db::Query q;
        q.sql() << QStringLiteral("SELECT DATA_UTILIZACAO FROM ZEPRA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :id");
        q.paramByName(QStringLiteral("id")).setAsFloat(id);
        q.open();
        return !q.eof() && !q.field(0).isNull();
    }
    // A field layout: one free record with one variable field per column.
    static void layoutCampos(double id, const QString& sql, const QStringList& colunas, const char* tipo = "V") {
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
    for (double secundaria : {0.0, 0.9, -0.5, -3.0}) {
        TEtiqueta e = trabalho(99999);
        e.idLayoutImpressaoSecundaria = secundaria;
        GeradorTeste g(e);
        Observador obs;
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
    EXPECT_EQ(lerArquivo(porta_), QByteArray("S000123\r\n"));
    EXPECT_TRUE(g.mensagens.isEmpty());
}

TEST_F(Renderizacao, MissingLayoutShowsItsIdAndAbortsSilently) {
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
        if (c.secundario) e.idLayoutImpressaoSecundaria = c.id;
        GeradorTeste g(e);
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
    const char* nome;
    rtl::Variant valor;
    rtl::VarType tipo;
};

void conferir(const Gravador::Valores& enviados, const std::vector<Enviado>& esperados) {
    ASSERT_FALSE(enviados.isEmpty()) << "no statement bound the parameters";
    for (const Enviado& e : esperados) {
        const rtl::Variant v = valorDe(enviados, QString::fromUtf8(e.nome));
        EXPECT_EQ(v.type(), e.tipo) << e.nome;
        EXPECT_EQ(v, e.valor) << e.nome << ": " << rtl::VarToStr(v).toStdString();
    }
}

const double kValidade = rtl::EncodeDate(2026, 12, 31) + rtl::EncodeTime(18, 30, 0);
const double kProducao = rtl::EncodeDate(2026, 12, 1) + rtl::EncodeTime(6, 15, 0);

class Ligacoes : public Renderizacao {
protected:
    static void SetUpTestSuite() {
        Renderizacao::SetUpTestSuite();
        if (!BancoZepra::instance().ok()) return;
        executar(QStringLiteral("INSERT INTO ZEPRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (41, 'Linha');"
                                "INSERT INTO ZEPRA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO) VALUES (9, 41, 'L9');"
                                "INSERT INTO ZEPRA_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, ESTACAO, "
                                "RESOLUCAO_IMPRESSORA_ZEBRA) VALUES (55, 41, '") +
                 zepra::NomeEstacao().toLower() + QStringLiteral("', 1);"));
    }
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

const char* const kSqlLigacoes =
    "SELECT :NUMERO_CAIXA NC, :PESO PS, :QUANTIDADE QT, :CODIGO_PRODUTO CP, :DATA_VALIDADE DV, :DATA_IMPRESSA DI, "
    ":CODIGO_EMPRESA CE, :EMPRESA EM, :BANDA BD, :ID_LOTE_ENTRADA LE, :MAQUINA MQ, :CLIENTE CL, "
    ":PRODUTO_SIMILAR PSM, :DATA_ABATE DA FROM DUAL";

TEST_F(Ligacoes, TemplateTakesTheTableTypesAndValuesAsHeld) {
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
        conferir(gravador.primeiroCom(QStringLiteral("NUMERO_CAIXA")),
                 {{"NUMERO_CAIXA", QStringLiteral("000123"), T::String},
                  {"PESO", 12.5, T::Double},
                  {"QUANTIDADE", 7.0, T::Double},
                  {"CODIGO_PRODUTO", QStringLiteral("PRD1"), T::String},
                  {"DATA_VALIDADE", rtl::Variant::fromDateTime(kValidade), T::DateTime},
                  {"DATA_IMPRESSA", rtl::Variant::fromDateTime(kProducao + 1), T::DateTime},
                  {"DATA", rtl::Variant::fromDateTime(kProducao), T::DateTime},
                  {"CODIGO_EMPRESA", 3.0, T::Double},
                  {"EMPRESA", 3.0, T::Double},
                  {"BANDA", 2, T::Integer},
                  {"ID_LOTE_ENTRADA", N, T::Null},
                  {"MAQUINA", QStringLiteral("55"), T::String},
                  {"CLIENTE", 5.0, T::Double},
                  {"PRODUTO_SIMILAR", QStringLiteral("88"), T::String},
                  {"DATA_ABATE", rtl::Variant::fromDateTime(kProducao - 2), T::DateTime},
                  {"RASTREABILIDADE", QStringLiteral("R-1"), T::String}});
    }
    // A production line names the company.
    e.idLinhaProducao = 9;
    e.idLoteEntrada = 321;
    Gravador gravador;
    GeradorTeste g(e);
    EXPECT_TRUE(g.ImprimirLayout(false));
    conferir(gravador.primeiroCom(QStringLiteral("NUMERO_CAIXA")),
             {{"CODIGO_EMPRESA", 41.0, T::Double}, {"EMPRESA", 41.0, T::Double}, {"ID_LOTE_ENTRADA", 321.0, T::Double}});
}

TEST_F(Renderizacao, TemplateFailuresShowTheirMessageAndCancelNothing) {
    inserirLayout(120, QStringLiteral("SELECT :NUMERO_CAIXA NC, :XYZ X FROM DUAL"), 1, QStringLiteral("<<NC>>"));
    inserirLayout(121, QStringLiteral("SELECT :NUMERO_CAIXA NC FROM DUAL"), 1, QStringLiteral("<<NC>>"));
    const QString semPasta = dir_.filePath(QStringLiteral("missing/zebra"));
    const struct {
        double id;
        QString sqlFixa;
        QString porta;
        QString mensagem;
    } casos[] = {
        {120, QString(), porta_,
         QStringLiteral("Parâmetro (XYZ) informado no SQL do Layout de Etiqueta (120) não previsto na Rotina de Impressão")},
        // The fixed SQL is offered only what the layout's own SQL asks for.
        {121, QStringLiteral("SELECT :NUMERO_CAIXA NC, :PESO P FROM DUAL"), porta_,
         QStringLiteral("Parâmetro (PESO) informado no SQL do Layout de Etiqueta (121) não previsto na Rotina de Impressão")},
        {121, QString(), semPasta,
         QStringLiteral("Problemas ao abrir conexão com a porta ") + semPasta + QStringLiteral(" da impressora !")},
    };
    for (const auto& c : casos) {
        TEtiqueta e = trabalho(c.id);
        e.sqlFixaImpressao = c.sqlFixa;
        e.portaImpressora = c.porta;
        GeradorTeste g(e);
        g.etiquetaImpressa = true;
        EXPECT_FALSE(g.ImprimirLayout(false));
        EXPECT_FALSE(g.etiquetaImpressa);
        EXPECT_EQ(g.mensagens, (QList<MensagemVista>{{c.mensagem, 20, true}}));
        EXPECT_TRUE(g.motivos.isEmpty());
        EXPECT_FALSE(QFile::exists(porta_));
    }
}

TEST_F(Renderizacao, TemplateRunsTheFixedSql) {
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
    adicionais.sql() << QStringLiteral("SELECT 'CODIGO_PRODUTO' PARAMETRO, 'OUTRO' VALOR FROM DUAL "
                                       "UNION ALL SELECT 'LOTE_EXTRA', 'L9' FROM DUAL");
    adicionais.open();
    adicionais.last();  // the step reads from the first row
    TEtiqueta e = trabalho(130);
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
    EXPECT_FALSE(g.ImprimirLayout(false));
    ASSERT_EQ(g.mensagens.size(), 1);
    EXPECT_TRUE(g.mensagens[0].texto.startsWith(QStringLiteral("Parâmetro (REPRESENTANTE)"))) << g.mensagens[0].texto.toStdString();
    EXPECT_FALSE(QFile::exists(porta_));
}

}  // namespace
