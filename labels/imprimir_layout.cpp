// Rendering of the current label of a job: the layout row, the parameter values taken from the job,
// and either the template printer or the field layout's lines written to a label file and sent.

#include "labels/U_GeraEtiquetaProducao.h"

#include "data/zepra_routines.h"
#include "labels/cache_trabalho.h"
#include "labels/etiqueta_zpl.h"
#include "labels/saida_impressora.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace labels {
namespace {

const QString kFalhaImpressao = QStringLiteral("04-Falha na impressão");

// The current label was not printed (a template label refused, or labels the printer or spooler did
// not confirm): the operator is told why and the box registered for it, if any, is cancelled once,
// with `motivo`.
void naoImpressa(TGeraEtiquetaTesteira& g, const QString& mensagem, const QString& motivo) {
    g.etiquetaImpressa = false;
    g.Mensagem(mensagem, 20, true);
    g.CancelarLoteEntrada(motivo);
}

// How a parameter is set on the field path's data query.
enum class Ligacao {
    Float,      // declared float, the value converted to a double (Null raises)
    FloatComo,  // declared float, the value as held
    DataComo,   // declared date-time, the value as held
    Texto,      // string: the value as text
    DataHora,   // date-time
    Data,       // declared date-time, set as a date (date part)
    Inteiro,    // integer
    Empresa,    // float; the job's company when the value is blank
    NaoLigado,  // left alone
};

struct Parametro {
    QString nome;
    db::FieldType tipoModelo;             // type code on the template path
    Ligacao campo;                        // handling on the field path
    std::function<rtl::Variant()> valor;  // the value as held; asked only for parameters the query has
};

db::FieldType tipoDeclarado(Ligacao l) {
    switch (l) {
    case Ligacao::Float:
    case Ligacao::FloatComo:
    case Ligacao::Empresa: return db::ftFloat;
    case Ligacao::DataComo:
    case Ligacao::DataHora:
    case Ligacao::Data: return db::ftDateTime;
    case Ligacao::Texto: return db::ftString;
    case Ligacao::Inteiro: return db::ftInteger;
    case Ligacao::NaoLigado: break;
    }
    return db::ftUnknown;
}

void ligarValor(db::Param& p, Ligacao l, const rtl::Variant& v, const rtl::Variant& empresaDoTrabalho) {
    switch (l) {
    case Ligacao::Float: p.setAsFloat(v.toDouble()); break;
    case Ligacao::FloatComo:
    case Ligacao::DataComo: p.setValue(v); break;
    case Ligacao::Texto: p.setAsString(rtl::VarToStr(v)); break;
    case Ligacao::DataHora: p.setAsDateTime(v.toDateTime()); break;
    case Ligacao::Data: p.setAsDate(v.toDateTime()); break;
    case Ligacao::Inteiro: p.setAsInteger(v.toInt()); break;
    case Ligacao::Empresa:
        // A production line without a company leaves the value blank: the job's company stands in.
        if (rtl::Trim(rtl::VarToStr(v)).isEmpty()) {
            p.setValue(empresaDoTrabalho);
        } else {
            p.setAsFloat(v.toDouble());
        }
        break;
    case Ligacao::NaoLigado: break;
    }
}

// The parameters a layout's data query may use, in binding order, with their sources in the job
// (`internas`: the label count of an internal label).
std::vector<Parametro> tabelaDeParametros(const TEtiqueta& e, int internas) {
    auto data = [](TDateTime d) { return [d] { return rtl::Variant::fromDateTime(d); }; };
    auto numero = [](long double d) { return [d] { return rtl::Variant(static_cast<double>(d)); }; };
    auto como = [](const rtl::Variant& v) { return [v] { return v; }; };
    auto texto = [](const QString& s) { return [s] { return rtl::Variant(s); }; };
    auto empresaDaLinha = [&e] {
        if (e.idLinhaProducao != 0) {
            return zepra::BuscaValorCampo(QStringLiteral("ZEPRA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                          QStringLiteral("ID_LINHA_PRODUCAO"), QString(),
                                          rtl::Variant(static_cast<double>(e.idLinhaProducao)));
        }
        return e.codigoEmpresa;
    };
    auto maquina = [] {
        return zepra::BuscaValorCampo(QStringLiteral("ZEPRA_PCP.PARAMETRO_BALANCA"), QStringLiteral("ID_PARAMETRO_BALANCA"),
                                      QStringLiteral("upper(ESTACAO)"), QString(), rtl::UpperCase(zepra::NomeEstacao()));
    };
    const bool interna = e.etiquetaInterna;

    using L = Ligacao;
    std::vector<Parametro> t = {
        {QStringLiteral("ID_LOTE_ENTRADA"), db::ftFloat, L::FloatComo, como(e.idLoteEntrada)},
        {QStringLiteral("NUMERO_CAIXA"), db::ftString, L::Texto, texto(e.numeroCaixa)},
        {QStringLiteral("ID_IDIOMA"), db::ftFloat, L::FloatComo, como(e.idIdioma)},
        {QStringLiteral("MAQUINA"), db::ftString, L::Texto, maquina},
        {QStringLiteral("DATA_IMPRESSA"), db::ftDateTime, L::DataHora, data(e.dataImpressa)},
        {QStringLiteral("DATA_PRODUCAO"), db::ftDateTime, L::DataHora, data(e.dataProducao)},
        {QStringLiteral("DATA"), db::ftDateTime, L::NaoLigado, data(e.dataProducao)},
        {QStringLiteral("PESO"), db::ftFloat, L::Float, numero(e.pesoLiquido)},
        {QStringLiteral("NUMERO_LOTE"), db::ftFloat, L::Float, numero(e.numeroLote)},
        {QStringLiteral("DATA_VALIDADE"), db::ftDateTime, L::Data, data(e.dataValidade)},
        {QStringLiteral("QUANTIDADE"), db::ftFloat, L::Float, como(rtl::Variant(e.qtdPC))},
        {QStringLiteral("CODIGO_PRODUTO"), db::ftString, L::Texto, texto(e.codigoProduto)},
        {QStringLiteral("TARA_CAIXA"), db::ftFloat, L::Float, numero(e.taraCaixa)},
        {QStringLiteral("TARA_EMBALAGEM"), db::ftFloat, L::Float, numero(e.taraEmbalagem)},
        {QStringLiteral("PESO_BRUTO"), db::ftFloat, L::Float, numero(e.pesoBruto)},
        {QStringLiteral("PESO_LIQUIDO"), db::ftFloat, L::Float, numero(e.pesoLiquido)},
        {QStringLiteral("SEQUENCIAL_PRODUTO"), db::ftFloat, L::Float, numero(e.sequencialProduto)},
        {QStringLiteral("CODIGO_EMPRESA"), db::ftFloat, L::Empresa, empresaDaLinha},
    };
    if (!interna) t.push_back({QStringLiteral("EMPRESA"), db::ftFloat, L::Empresa, empresaDaLinha});
    const std::vector<Parametro> resto = {
        {QStringLiteral("CLIENTE"), db::ftFloat, L::FloatComo, como(e.codigoCliente)},
        {QStringLiteral("CODIGO_FABRICA"), db::ftString, L::Texto, texto(e.codigoFabricaCodBar)},
        {QStringLiteral("PRODUTO_SIMILAR"), db::ftString, L::Texto, como(e.codigoProdutoSimilar)},
        {QStringLiteral("SEQUENCIAL_PRODUTO_SIMILAR"), db::ftFloat, L::Float, como(e.sequencialProdutoSimilar)},
        {QStringLiteral("ID_CARCACA_PESAGEM"), db::ftFloat, L::Float, como(e.idCarcacaPesagem)},
        {QStringLiteral("CRACHA"), db::ftString, L::Texto, texto(e.cracha)},
        {QStringLiteral("DATA_ABATE"), db::ftDateTime, L::DataComo, como(e.dataAbate)},
        {QStringLiteral("EMPRESA_CONECTADA"), db::ftFloat, L::Float, [] { return zepra::EmpresaAtual(); }},
        {QStringLiteral("ID_PALLET"), db::ftFloat, L::FloatComo, como(e.idPallet)},
        {QStringLiteral("ID_GANCHEIRA"), db::ftFloat, L::FloatComo, como(e.idGancheira)},
        {QStringLiteral("BANDA"), db::ftInteger, L::Inteiro, como(rtl::Variant(e.banda))},
        {QStringLiteral("RASTREABILIDADE"), db::ftString, L::NaoLigado, texto(e.rastreabilidade)},
        {QStringLiteral("ID_TABELA_PCP"), db::ftFloat, L::NaoLigado, como(e.idTabelaPcp)},
        {QStringLiteral("ID_ITEM_TABELA_PCP"), db::ftFloat, L::NaoLigado, como(e.idItemTabelaPcp)},
    };
    t.insert(t.end(), resto.begin(), resto.end());
    if (interna) {
        const std::vector<Parametro> internos = {
            {QStringLiteral("REPRESENTANTE"), db::ftInteger, L::NaoLigado, como(rtl::Variant(internas))},
            {QStringLiteral("QUANTIDADE_ETIQUETAS"), db::ftInteger, L::NaoLigado, como(rtl::Variant(internas))},
            {QStringLiteral("EMPRESA"), db::ftString, L::NaoLigado, texto(e.codigoProduto)},
            {QStringLiteral("CODIGO_BARRA"), db::ftString, L::NaoLigado, texto(e.codigoBarrasEtiquetaInterna)},
        };
        t.insert(t.end(), internos.begin(), internos.end());
    }
    return t;
}

// Template layout: the list offers the parameters of the layout's own SQL; the template printer
// runs the job's fixed SQL instead when there is one. The station's resolution and the template are
// read once per job.
bool imprimirModelo(TGeraEtiquetaTesteira& g, const TLinhaLayout& layout) {
    TParametrosEtiquetaList lista;
    for (const Parametro& p : tabelaDeParametros(g.etiqueta, g.quantidadeEtiquetasInternas)) {
        if (layout.parametrosSql.contains(p.nome, Qt::CaseInsensitive)) lista.Add(p.nome, p.valor(), p.tipoModelo);
    }
    if (db::Query* adicionais = g.etiqueta.Q_ParametrosAdicionais) {
        // After the table's entries: a name already listed keeps the table's value.
        for (adicionais->first(); !adicionais->eof(); adicionais->next()) {
            lista.Add(adicionais->fieldByName(QStringLiteral("parametro")).asString(),
                      rtl::Variant(adicionais->fieldByName(QStringLiteral("valor")).asString()), db::ftString);
        }
    }
    try {
        TCacheTrabalho& cache = g.cacheTrabalho();
        std::unique_ptr<TModeloZPL>& modelo = cache.modelos[layout.id];
        if (!modelo) {
            if (cache.resolucao.isEmpty()) cache.resolucao = TModeloZPL::ResolucaoEstacao();
            modelo = std::make_unique<TModeloZPL>(layout.id, cache.resolucao, g.etiqueta.sqlFixaImpressao);
        }
        return modelo->Imprimir(lista, g.etiqueta.portaImpressora);
    } catch (const rtl::EAbort&) {
        // The job was asked to stop while the printer kept the label waiting: the box goes, as a
        // field label's does, without a word.
        g.CancelarLoteEntrada(kFalhaImpressao);
        throw;
    } catch (const std::exception& e) {
        // The box registered for this label was never printed: cancelled with the reason a field
        // label gets for the same failure (04 when the port or printer refused it).
        const QString mensagem = rtl::mensagemDe(e);
        naoImpressa(g, mensagem, dynamic_cast<const EFalhaSaida*>(&e) ? kFalhaImpressao : QStringLiteral("03-") + mensagem);
        return false;
    }
}

// The label file stays in the label folder: a separator or NUL in the box number becomes "_".
QString parteDoNome(const QString& numeroCaixa) {
    QString s = numeroCaixa;
    for (QChar& c : s) {
        if (c == u'/' || c.unicode() == 0) c = u'_';
    }
    return s;
}

class ImpressaoCampos {
public:
    ImpressaoCampos(TGeraEtiquetaTesteira& g, const TLinhaLayout& layout) : g_(g), layout_(layout) {}

    // Whatever leaves the step, the label file it wrote does not stay behind.
    ~ImpressaoCampos() {
        fecharDescritor();
        apagarArquivo();
        g_.Impressaodll = false;
    }

    bool executar() {
        bool semLinhas = false;
        try {
            arquivo_ = reservarNome(PastaEtiquetas());
            if (!layout_.ativo) {
                g_.Mensagem(QStringLiteral("O Layout Informado(") + layout_.idTexto +
                                QStringLiteral(") encontra-se inativo! Por favor, verifique!"),
                            20, true);
                rtl::Abort();
            }
            abrirDados();
            const QString sqlLinhas = g_.MontarConsultaLinhas(layout_.id, layout_.sql, *dados_, g_.etiqueta.sqlFixaImpressao);
            linhas_.emplace(g_.dataBaseNameThread);
            linhas_->setSql({sqlLinhas});
            TGeradorEtiquetaBase::CopiarParametros(*dados_, *linhas_);
            linhas_->open();
            if (linhas_->eof()) {
                semLinhas = true;
            } else {
                escreverEtiqueta();
            }
        } catch (const std::exception& e) {
            completo_ = false;
            impresso_ = false;
            const QString texto = QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !") + u'\r' +
                                  layout_.idLayoutExp + QStringLiteral(" - ") + layout_.descricao + QStringLiteral("!") +
                                  QStringLiteral("\r\r") + rtl::mensagemDe(e);
            g_.Mensagem(texto, 9, true);
            g_.CancelarLoteEntrada(QStringLiteral("03-") + texto);
        }

        if (semLinhas) {
            const QString texto = mensagemSemLinhas();
            g_.CancelarLoteEntrada(QStringLiteral("02-") + texto);
            g_.Mensagem(texto, 20, true);
        }

        fechar();
        return semLinhas ? false : impresso_;
    }

private:
    // "etiqueta_" + box number, or, while that is taken, with the time of day added. The file is
    // created here, exclusively and without following a link planted under the name: the name is this
    // step's from now on, whatever another job or user does.
    QString reservarNome(const QString& pasta) {
        const QString base = pasta + QStringLiteral("etiqueta_") + parteDoNome(g_.etiqueta.numeroCaixa);
        QString nome = base;
        int trocas = 0;
        for (;;) {
            fd_ = ::open(QFile::encodeName(nome).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ >= 0) break;
            if (errno != EEXIST) {
                throw rtl::Exception(QStringLiteral("Problemas ao criar o arquivo de impressão \"") + nome +
                                     QStringLiteral("\": ") + QString::fromLocal8Bit(std::strerror(errno)));
            }
            if (trocas == 11) rtl::Abort();
            nome = base + rtl::FormatDateTime(QStringLiteral("DDMMYY_HH_NN_SS"), rtl::Now());
            ++trocas;
        }
        criado_ = true;
        return nome;
    }

    void abrirDados() {
        dados_.emplace(g_.dataBaseNameThread);
        dados_->setSql({rtl::Trim(g_.etiqueta.sqlFixaImpressao).isEmpty() ? layout_.sql : g_.etiqueta.sqlFixaImpressao});
        struct Presente {
            db::Param* param;
            const Parametro* origem;
        };
        const std::vector<Parametro> tabela = tabelaDeParametros(g_.etiqueta, g_.quantidadeEtiquetasInternas);
        std::vector<Presente> presentes;
        QSet<QString> ligados;
        for (const Parametro& p : tabela) {
            if (p.campo == Ligacao::NaoLigado) continue;
            if (db::Param* param = dados_->findParam(p.nome)) {
                presentes.push_back({param, &p});
                ligados.insert(p.nome.toUpper());
            }
        }
        // All types first, then all values, in the table's order.
        for (const Presente& p : presentes) p.param->setDataType(tipoDeclarado(p.origem->campo));
        for (const Presente& p : presentes) ligarValor(*p.param, p.origem->campo, p.origem->valor(), g_.etiqueta.codigoEmpresa);
        // The database layer would send an unset parameter as NULL; the label would print without
        // the value the layout asked for.
        for (db::Param& p : dados_->params()) {
            if (!ligados.contains(p.name().toUpper())) {
                throw rtl::EDatabaseError(QStringLiteral("No value for parameter '") + p.name() + u'\'');
            }
        }
        dados_->open();
    }

    void escreverEtiqueta() {
        QFile f;
        if (!f.open(fd_, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            throw rtl::Exception(QStringLiteral("Problemas ao criar o arquivo de impressão \"") + arquivo_ +
                                 QStringLiteral("\"!"));
        }
        fd_ = -1;
        const TGeradorEtiquetaBase::TLinhasEtiqueta r = g_.GerarLinhasEtiqueta(*linhas_, g_.Impressaodll, &f);
        impresso_ = true;
        if (g_.Impressaodll) {
            f.close();
            try {
                EnviarPortaImpressora(r.textoUnicode, g_.etiqueta.portaImpressora);
            } catch (const std::exception&) {
                impresso_ = false;
            }
        } else {
            const bool gravado = f.flush();
            f.close();
            completo_ = gravado && f.error() == QFileDevice::NoError;
            if (!completo_) impresso_ = false;
        }
    }

    QString mensagemSemLinhas() {
        QString texto = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (") + layout_.idTexto +
                        QStringLiteral(") ! Parametros: ");
        for (db::Param& p : dados_->params()) texto += p.name() + QStringLiteral(" = ") + p.asString() + u'\r';
        return texto + QStringLiteral("Total parametros: ") + QString::number(dados_->params().count());
    }

    void fechar() {
        linhas_.reset();
        dados_.reset();
        if (layout_.id != 0) zepra::RegistraUsoLayout(g_.dataBaseNameThread, layout_.id);
        if (g_.etiqueta.setaImpressaoClassificacaoFinalRastreabilidade && !rtl::Trim(g_.etiqueta.cracha).isEmpty()) {
            g_.AtualizarRegistroAbate(g_.etiqueta);
        }
        if (!g_.Impressaodll) {
            // Only a label file this step wrote in full is sent; otherwise the channel finds no file and
            // fails as it does for a missing one.
            const QString envio = completo_ ? arquivo_ : QString();
            bool enviado = false;
            std::exception_ptr erro;
            try {
                enviado = g_.etiqueta.usaSpoolImpressora ? g_.ImprimirArquivoSpool(envio, QString()) == 0
                                                         : !g_.ImprimirArquivoPorta(envio, g_.etiqueta.portaImpressora);
            } catch (...) {
                erro = std::current_exception();
            }
            impresso_ = enviado;
            if (!enviado) g_.CancelarLoteEntrada(kFalhaImpressao);
            apagarArquivo();
            if (erro) std::rethrow_exception(erro);
        } else {
            apagarArquivo();
        }
        g_.Impressaodll = false;
    }

    void apagarArquivo() {
        fecharDescritor();
        if (criado_ && QFileInfo::exists(arquivo_)) QFile::remove(arquivo_);
        criado_ = false;
    }

    // The reserved file when nothing was written to it.
    void fecharDescritor() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    TGeraEtiquetaTesteira& g_;
    const TLinhaLayout& layout_;
    QString arquivo_;
    int fd_ = -1;  // the reserved file, until the lines are written to it
    bool criado_ = false;
    bool completo_ = false;  // written and closed without error
    bool impresso_ = false;
    std::optional<db::Query> dados_;
    std::optional<db::Query> linhas_;
};

}  // namespace

QString ParametroSemValor(double idLayout, const QString& sql) {
    const rtl::Variant novo = zepra::BuscaValorCampo(QStringLiteral("ZEPRA_VEN.LAYOUT_EXP"), QStringLiteral("NOVO_LAYOUT"),
                                                     QStringLiteral("ID_LAYOUT_EXP"), QString(), rtl::Variant(idLayout));
    const bool modelo = !novo.isNull() && novo.toDouble() == 1;
    const TEtiqueta trabalho;
    QSet<QString> comValor;
    for (const Parametro& p : tabelaDeParametros(trabalho, 0)) {
        if (modelo || p.campo != Ligacao::NaoLigado) comValor.insert(p.nome);
    }
    db::Query consulta;
    consulta.setSql({sql});
    for (db::Param& p : consulta.params()) {
        if (!comValor.contains(p.name().toUpper())) return p.name();
    }
    return QString();
}

QString PastaEtiquetas() {
    // One folder per user (the temporary folder is everybody's): made private, and refused when it is
    // not what this user made.
    const QString pasta = QDir::tempPath() + QStringLiteral("/ZEPRA-") + QString::number(::geteuid());
    const QByteArray caminho = QFile::encodeName(pasta);
    QDir().mkpath(QDir::tempPath());
    if (::mkdir(caminho.constData(), 0700) != 0 && errno != EEXIST) {
        throw rtl::Exception(QStringLiteral("Não foi possível criar a pasta de etiquetas \"") + pasta + QStringLiteral("\": ") +
                             QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat info {};
    if (::lstat(caminho.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw rtl::Exception(QStringLiteral("A pasta de etiquetas \"") + pasta +
                             QStringLiteral("\" não é uma pasta (um link ou um arquivo tem o seu nome)."));
    }
    if (info.st_uid != ::geteuid()) {
        throw rtl::Exception(QStringLiteral("A pasta de etiquetas \"") + pasta + QStringLiteral("\" pertence a outro usuário."));
    }
    if ((info.st_mode & 077) != 0) {
        throw rtl::Exception(QStringLiteral("A pasta de etiquetas \"") + pasta +
                             QStringLiteral("\" está aberta a outros usuários (permissões ") +
                             QString::number(info.st_mode & 0777, 8) + QStringLiteral("); só o seu dono pode ter acesso a ela."));
    }
    return pasta + u'/';
}

bool TGeraEtiquetaTesteira::ImprimirLayout(bool secundario) {
    if (secundario && std::trunc(etiqueta.idLayoutImpressaoSecundaria) <= 0) return true;

    const double id = secundario ? etiqueta.idLayoutImpressaoSecundaria : etiqueta.idLayoutImpressao;
    // The layout row is read once per job; a layout not found is looked for again on the next label.
    std::map<double, TLinhaLayout>& layouts = cacheTrabalho().layouts;
    auto lido = layouts.find(id);
    if (lido == layouts.end()) {
        TLinhaLayout layout;
        layout.id = id;
        layout.idTexto = rtl::FloatToStr(id);
        db::Query q(dataBaseNameThread);
        q.setSql({QStringLiteral("SELECT /*PRG #8214*/ L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO, L.ID_IDIOMA, "),
                  QStringLiteral("       L.SQL, L.ATIVO, NVL(L.NOVO_LAYOUT, 0) NOVO_LAYOUT "),
                  QStringLiteral("  FROM ZEPRA_VEN.LAYOUT_EXP L "),
                  QStringLiteral(" WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT ")});
        q.paramByName(QStringLiteral("ID_LAYOUT")).setAsFloat(id);
        q.open();
        if (q.eof()) {
            Mensagem(QStringLiteral("Verifique a existência do Layout Informado(") + layout.idTexto + QStringLiteral(")!"), 20, true);
            rtl::Abort();
        }
        layout.idLayoutExp = q.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asString();
        layout.descricao = q.fieldByName(QStringLiteral("DESCRICAO")).asString();
        layout.sql = q.fieldByName(QStringLiteral("SQL")).asString();
        const db::Field& ativo = q.fieldByName(QStringLiteral("ATIVO"));
        layout.ativo = !ativo.isNull() && ativo.asFloat() != 0;
        layout.novoLayout = q.fieldByName(QStringLiteral("NOVO_LAYOUT")).asFloat() == 1;
        if (layout.novoLayout) {
            // The names the layout's own SQL asks for (learned without running it).
            db::Query consulta(dataBaseNameThread);
            consulta.setSql({layout.sql});
            for (const db::Param& p : consulta.params()) layout.parametrosSql << p.name();
        }
        lido = layouts.emplace(id, std::move(layout)).first;
    }
    const TLinhaLayout& layout = lido->second;

    if (EscopoImpressao* escopo = EscopoImpressao::atual()) {
        escopo->descrever({QString(), layout.id, etiqueta.numeroCaixa, 0, 0});
    }
    const bool impresso = layout.novoLayout ? imprimirModelo(*this, layout) : ImpressaoCampos(*this, layout).executar();
    etiquetaImpressa = impresso;
    return impresso;
}

bool TGeraEtiquetaTesteira::ConfirmarImpressao() {
    EscopoImpressao* escopo = EscopoImpressao::atual();
    if (!escopo) return true;
    const ResumoSaida resumo = escopo->confirmar();
    if (resumo.ok()) return true;
    naoImpressa(*this, resumo.texto(), kFalhaImpressao);
    return false;
}

}  // namespace labels
