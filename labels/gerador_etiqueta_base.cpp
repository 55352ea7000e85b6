#include "labels/gerador_etiqueta_base.h"

#include "data/zepra_routines.h"
#include "labels/saida_impressora.h"
#include "platform/app/thread.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/print/port.h"
#include "platform/print/spooler.h"
#include "platform/print/text_printer.h"
#include "labels/tela_etiqueta.h"

#include <QFile>
#include <QFileInfo>

namespace labels {
namespace {

const QString kNls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");

// An SQL string literal: single quotes, embedded ones doubled.
QString literal(const QString& s) {
    QString out = s;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

// A quoted identifier; an embedded double quote is doubled so the column name cannot end the
// identifier early.
QString identificador(const QString& s) {
    QString out = s;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

enum class Classe { Constante, Numero, DataHora, Texto, Nenhuma };

Classe classeDoCampo(db::FieldType t) {
    switch (t) {
    case db::ftInteger:
    case db::ftFloat:
        return Classe::Numero;
    case db::ftDateTime:
        return Classe::DataHora;
    case db::ftString:
    case db::ftMemo:
        return Classe::Texto;
    default:
        return Classe::Nenhuma;
    }
}

// Group of a line-query column: its name up to the first "_".
QString grupo(const QString& nome) {
    const qsizetype i = nome.indexOf(u'_');
    return i < 0 ? nome : nome.left(i);
}

QString mensagemSpool(const QString& inicio, int codigo) {
    return inicio + QStringLiteral("\r\rCódigo Técnico do Erro => ") + QString::number(codigo);
}

}  // namespace

TGeradorEtiquetaBase::TGeradorEtiquetaBase(Synchronizer synchronizer)
    : synchronizer_(synchronizer ? std::move(synchronizer) : Synchronizer(&app::Thread::synchronize)) {}

TGeradorEtiquetaBase::~TGeradorEtiquetaBase() = default;

void TGeradorEtiquetaBase::MostrarMensagem() {
    // Lets go of the printer lock until the operator has read the message, whatever happens.
    struct Solta {
        app::TFixCriticalSection* trava;
        explicit Solta(app::TFixCriticalSection* t) : trava(t) {
            if (trava) trava->Leave();
        }
        ~Solta() {
            if (trava) trava->Enter();
        }
        Solta(const Solta&) = delete;
        Solta& operator=(const Solta&) = delete;
    } solta(travaImpressora_);
    synchronizer_([this] {
        if (TTelaEtiqueta* tela = TelaEtiqueta()) tela->MostrarMensagem(mensagemSincronizada, tamanhoFonteMsg, disparaSomErro);
    });
}

void TGeradorEtiquetaBase::Mensagem(const QString& texto, int tamanhoFonte, bool somErro) {
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanhoFonte;
    disparaSomErro = somErro;
    MostrarMensagem();
}

QStringList TGeradorEtiquetaBase::SqlListaCampos() {
    return {
        QStringLiteral("SELECT /*PRG #8214*/ r.ordem ordem_registro, l.ID_LAYOUT_EXP_CAMPO, l.ID_LAYOUT_EXP_REGISTRO, l.ORDEM, l.TIPO, "),
        QStringLiteral("       l.FORMATO, l.TAMANHO, l.CONTEUDO, l.NOME, l.ELIMINA_ESPACO_VAZIO, r.FIXO "),
        QStringLiteral("  FROM ZEPRA_VEN.LAYOUT_EXP_CAMPO l, zepra_ven.layout_exp_registro r "),
        QStringLiteral(" WHERE l.id_layout_exp_registro = r.id_layout_exp_registro "),
        QStringLiteral("   and r.id_layout_exp = :id_layout_exp "),
        QStringLiteral(" ORDER BY r.ordem, l.ordem "),
    };
}

QString TGeradorEtiquetaBase::MontarColunaCampo(db::Query& campos, db::Query& dados) {
    const QString tipo = campos.fieldByName(QStringLiteral("TIPO")).asString();
    const QString conteudo = campos.fieldByName(QStringLiteral("CONTEUDO")).asString();
    const bool fixo = campos.fieldByName(QStringLiteral("FIXO")).asFloat() == 1;
    const bool elimina = campos.fieldByName(QStringLiteral("ELIMINA_ESPACO_VAZIO")).asFloat() == 1;

    QString sufixo;
    if (tipo == QStringLiteral("U")) {
        sufixo = QStringLiteral("UNICODE");
        Impressaodll = true;
    }
    Classe classe = Classe::Constante;
    if (tipo == QStringLiteral("V") || tipo == QStringLiteral("U")) {
        classe = classeDoCampo(dados.fieldByName(conteudo).dataType());
        if (classe == Classe::Nenhuma) return QString();
    }

    const QString n = QStringLiteral("X") + campos.fieldByName(QStringLiteral("ORDEM_REGISTRO")).asString() + sufixo;
    const QString t = campos.fieldByName(QStringLiteral("TAMANHO")).asString();
    const QString k = literal(conteudo);
    const QString c = identificador(conteudo);
    const QString f = literal(campos.fieldByName(QStringLiteral("FORMATO")).asString());
    const QString numero = QStringLiteral("TO_CHAR(") + c + QStringLiteral(", ") + f + QStringLiteral(", ") + kNls + u')';
    const QString data = QStringLiteral("TO_CHAR(") + c + QStringLiteral(" , ") + f + u')';
    const QString as = QStringLiteral(" AS ") + n;

    QString e;
    if (fixo && !elimina) {
        switch (classe) {
        case Classe::Constante: e = QStringLiteral(" RPAD(") + k; break;
        case Classe::Numero: e = QStringLiteral(" RPAD(TRIM(") + numero + u')'; break;
        case Classe::DataHora: e = QStringLiteral(" RPAD(") + data; break;
        default: e = QStringLiteral(" RPAD(") + c; break;
        }
        return e + QStringLiteral(", ") + t + u')' + as;
    }
    if (elimina) {
        // Free records put a blank after "TRIM(" for computed values.
        const QString abre = fixo ? QStringLiteral(" TRIM(") : QStringLiteral(" TRIM( ");
        switch (classe) {
        case Classe::Constante: return QStringLiteral(" TRIM(") + k + u')' + as;
        case Classe::Numero: return abre + numero + u')' + as;
        case Classe::DataHora: return abre + data + u')' + as;
        default: return QStringLiteral(" TRIM(") + c + u')' + as;
        }
    }
    switch (classe) {
    case Classe::Constante: return k + as;
    case Classe::Numero: return u' ' + numero + as;
    case Classe::DataHora: return u' ' + data + as;
    default: return u' ' + c + as;
    }
}

QString TGeradorEtiquetaBase::MontarConsultaLinhas(double idLayout, const QString& sqlLayout, db::Query& dados,
                                                   const QString& sqlFixaImpressao) {
    QString lista;
    {
        db::Query campos(dados.databaseName());
        campos.setSql(SqlListaCampos());
        campos.paramByName(QStringLiteral("id_layout_exp")).setAsFloat(idLayout);
        campos.open();
        for (; !campos.eof(); campos.next()) {
            const QString expressao = MontarColunaCampo(campos, dados);
            if (rtl::Trim(expressao).isEmpty()) continue;
            lista += lista.isEmpty() ? QStringLiteral("SELECT ") + expressao : QStringLiteral(", \r") + expressao;
        }
    }
    const QString sqlDados = rtl::Trim(sqlFixaImpressao).isEmpty() ? sqlLayout : rtl::Trim(sqlFixaImpressao);
    if (lista.isEmpty()) return QStringLiteral("SELECT NULL LINHA FROM (") + sqlDados + u')';
    return lista + QStringLiteral("   FROM (") + sqlDados + u')';
}

void TGeradorEtiquetaBase::CopiarParametros(db::Query& dados, db::Query& linhas) {
    for (db::Param& origem : dados.params()) {
        db::Param* destino = linhas.findParam(origem.name());
        if (!destino) continue;
        destino->setDataType(origem.dataType());
        destino->setValue(origem.value());
    }
}

TGeradorEtiquetaBase::TLinhasEtiqueta TGeradorEtiquetaBase::GerarLinhasEtiqueta(db::Query& linhas, bool unicode,
                                                                                QIODevice* arquivo) {
    TLinhasEtiqueta r;
    const int n = linhas.fieldCount();
    if (unicode) {
        for (; !linhas.eof(); linhas.next()) {
            for (int i = 0; i < n; ++i) {
                db::Field& campo = linhas.field(i);
                r.textoUnicode += campo.fieldName().contains(QStringLiteral("UNICODE"))
                                      ? zepra::HexParaTexto(ParaAnsi(campo.asString()))
                                      : campo.asString();
            }
        }
        return r;
    }
    if (n == 0) return r;

    QStringList grupos;
    grupos.reserve(n);
    for (int i = 0; i < n; ++i) grupos << grupo(linhas.field(i).fieldName());
    QByteArray saida;
    auto emitir = [&](const QString& linha) {
        const QString limpa = rtl::Trim(linha);
        r.linhas << limpa;
        saida += ParaAnsi(limpa);
        saida += "\r\n";
    };
    for (; !linhas.eof(); linhas.next()) {
        // Every row starts afresh: a row's last line never leaks into the next row.
        QString pendente;
        QString anterior = linhas.field(0).fieldName();
        for (int i = 0; i < n; ++i) {
            if (grupos[i] == anterior) {
                pendente += linhas.field(i).asString();
            } else {
                emitir(pendente);
                pendente = linhas.field(i).asString();
            }
            anterior = grupos[i];
        }
        emitir(pendente);
    }
    if (arquivo && arquivo->write(saida) != saida.size()) {
        throw rtl::Exception(QStringLiteral("Problemas ao gravar o arquivo de impressão!"));
    }
    return r;
}

bool TGeradorEtiquetaBase::ImprimirArquivoPorta(const QString& arquivo, const QString& porta) {
    disparaSomErro = false;
    const QFileInfo info(arquivo);
    if (!info.exists() || info.isDir()) {
        disparaSomErro = true;
        return disparaSomErro;
    }
    auto falha = [this](const QString& texto) { Mensagem(texto, 20, true); };

    QString texto;
    {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly)) {
            falha(QStringLiteral("Problemas ao ler o arquivo de impressão \"") + arquivo + QStringLiteral("\"!"));
        } else {
            const QByteArray bytes = f.readAll();
            if (f.error() != QFileDevice::NoError) {
                falha(QStringLiteral("Problemas ao ler o arquivo de impressão \"") + arquivo + QStringLiteral("\"!"));
            }
            // Line by line, joined with nothing: the line breaks go.
            QByteArray junto;
            junto.reserve(bytes.size());
            for (const char ch : bytes) {
                if (ch != '\r' && ch != '\n') junto += ch;
            }
            texto = DeAnsi(junto);
        }
    }
    if (texto.isEmpty()) return disparaSomErro;

    if (rtl::AnsiUpperCase(porta) == QStringLiteral("GENERIC")) {
        EnviarSpoolRaw(porta, texto);
        return disparaSomErro;
    }

    const QString conexao = QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !");
    const QString abrir = QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !");
    const QString enviar = QStringLiteral("Problemas ao enviar dados para a impressora !");
    const QString fechar = QStringLiteral("Problemas ao fechar a conexão com a impressora !");
    if (porta == QStringLiteral("TSPRN") || porta == QStringLiteral("PRN")) {
        print::TextPrinterStream impressora;
        if (!impressora.assign()) falha(conexao);
        if (!impressora.open(QFileInfo(arquivo).fileName())) falha(abrir);
        if (!impressora.write(texto + QStringLiteral("\r\n"))) falha(enviar);
        if (!impressora.close()) falha(fechar);
    } else {
        print::PortWriter porto;
        if (!AbrirPorta(porto, porta)) falha(abrir);
        if (!porto.write(ParaAnsi(texto) + "\r\n")) falha(enviar);
        if (!porto.close()) falha(fechar);
    }
    return disparaSomErro;
}

int TGeradorEtiquetaBase::ImprimirArquivoSpool(const QString& arquivo, const QString& impressora) {
    const QString nome = impressora.isEmpty() ? print::defaultDestination() : impressora;
    auto falha = [this](const QString& texto, int codigo) {
        Mensagem(texto, 9, true);
        return codigo;
    };
    print::SpoolJob job;
    // An empty name opens the default destination, when there is one.
    if (!job.open(nome)) {
        return falha(QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou "
                                    "use impressão diretamente para porta da Impressora selecionando por exemplo a porta "
                                    "\"LPT1\"!"),
                     job.error());
    }
    if (!job.addJob(QFileInfo(arquivo).fileName())) {
        return falha(mensagemSpool(QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!"), job.error()),
                     job.error());
    }
    if (!job.copyToSpool(arquivo)) {
        return falha(mensagemSpool(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!"), job.error()),
                     job.error());
    }
    if (!job.schedule()) {
        return falha(mensagemSpool(QStringLiteral("Problemas ao escalonar impressão na fila de Impressão!"), job.error()),
                     job.error());
    }
    job.close();
    return 0;
}

}  // namespace labels
