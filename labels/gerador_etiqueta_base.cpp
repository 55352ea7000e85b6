/*
 * Turns a field layout into a line query, folds that query's rows into label lines, and sends
 * finished label files to a port or a spool queue, telling the operator about every failure.
 * MontarConsultaLinhas runs the field-list query and asks MontarColunaCampo for one select
 * expression per field, wrapping the data SQL as a subquery. CopiarParametros then gives the line
 * query the data query's parameters before GerarLinhasEtiqueta folds it. The two file channels
 * read a written file, hand it to EnviarEtiqueta and turn its EFalhaSaida into messages. Messages
 * reach the main thread through the synchronizer, with the printer lock let go while they are
 * shown.
 */
#include "labels/gerador_etiqueta_base.h"

#include "data/zepra_routines.h"
#include "labels/saida_execucao.h"
#include "labels/saida_impressora.h"
#include "platform/app/thread.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "labels/tela_etiqueta.h"

#include <QFile>
#include <QFileInfo>

namespace labels {
namespace {

// Third argument of TO_CHAR for numbers: it makes comma the decimal separator and dot the group
// separator, whatever the session's settings.
const QString kNls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");

// An SQL string literal: single quotes, embedded ones doubled.
QString literal(const QString& s) {
    // Example: O'Neil becomes 'O''Neil', so the content can never close the literal.
    QString out = s;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

// A quoted identifier; an embedded double quote is doubled so the column name cannot end the
// identifier early.
QString identificador(const QString& s) {
    QString out = s;
    // Example: a"b becomes "a""b".
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

// Constante is a field's fixed content written as a literal; Nenhuma is a column type for which no
// expression is built.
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
        // Any other column type gives Nenhuma, and MontarColunaCampo then returns an empty
        // expression so the field is left out.
        return Classe::Nenhuma;
    }
}

// Group of a line-query column: its name up to the first "_".
QString grupo(const QString& nome) {
    // Example: "X1_A" gives "X1"; a name without "_" is its own group.
    const qsizetype i = nome.indexOf(u'_');
    return i < 0 ? nome : nome.left(i);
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
    // Blocks until the main thread has run the lambda. The lambda reads the three message fields
    // only then, and shows nothing when no label screen exists.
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
    // Each flag is on only when its column holds exactly 1.
    const bool fixo = campos.fieldByName(QStringLiteral("FIXO")).asFloat() == 1;
    const bool elimina = campos.fieldByName(QStringLiteral("ELIMINA_ESPACO_VAZIO")).asFloat() == 1;

    QString sufixo;
    // A "U" field's alias gets the UNICODE suffix, which GerarLinhasEtiqueta looks for to decode
    // hex. Impressaodll is only ever set here, never cleared.
    if (tipo == QStringLiteral("U")) {
        sufixo = QStringLiteral("UNICODE");
        Impressaodll = true;
    }
    Classe classe = Classe::Constante;
    // Variable fields take their class from the data query's column named by CONTEUDO. Every other
    // type is a constant written as the literal CONTEUDO.
    if (tipo == QStringLiteral("V") || tipo == QStringLiteral("U")) {
        classe = classeDoCampo(dados.fieldByName(conteudo).dataType());
        if (classe == Classe::Nenhuma) return QString();
    }

    // Example: record order 2 with a "U" field gives X2UNICODE. Fields of one record share the
    // alias, so GerarLinhasEtiqueta joins them into one line.
    const QString n = QStringLiteral("X") + campos.fieldByName(QStringLiteral("ORDEM_REGISTRO")).asString() + sufixo;
    const QString t = campos.fieldByName(QStringLiteral("TAMANHO")).asString();
    const QString k = literal(conteudo);
    const QString c = identificador(conteudo);
    const QString f = literal(campos.fieldByName(QStringLiteral("FORMATO")).asString());
    // Example: TO_CHAR("PESO", '990,00', 'NLS_NUMERIC_CHARACTERS='',.''') for a PESO column.
    const QString numero = QStringLiteral("TO_CHAR(") + c + QStringLiteral(", ") + f + QStringLiteral(", ") + kNls + u')';
    const QString data = QStringLiteral("TO_CHAR(") + c + QStringLiteral(" , ") + f + u')';
    const QString as = QStringLiteral(" AS ") + n;

    QString e;
    // A fixed record that keeps blanks pads to TAMANHO. Example: constant ABC, size 10, record
    // order 1 gives " RPAD('ABC', 10) AS X1".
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
    // A free record that keeps blanks: the value as it is.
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
        // Opened on the data query's database; the block scope closes it before the line query is
        // built.
        db::Query campos(dados.databaseName());
        campos.setSql(SqlListaCampos());
        campos.paramByName(QStringLiteral("id_layout_exp")).setAsFloat(idLayout);
        campos.open();
        for (; !campos.eof(); campos.next()) {
            const QString expressao = MontarColunaCampo(campos, dados);
            // Empty expressions come from columns of class Nenhuma and are skipped.
            if (rtl::Trim(expressao).isEmpty()) continue;
            // The first expression opens the SELECT; the rest follow after ", " and a CR.
            lista += lista.isEmpty() ? QStringLiteral("SELECT ") + expressao : QStringLiteral(", \r") + expressao;
        }
    }
    const QString sqlDados = rtl::Trim(sqlFixaImpressao).isEmpty() ? sqlLayout : rtl::Trim(sqlFixaImpressao);
    // With no usable field, the query still yields one row per data row, so a caller can tell from
    // eof whether data exists.
    if (lista.isEmpty()) return QStringLiteral("SELECT NULL LINHA FROM (") + sqlDados + u')';
    return lista + QStringLiteral("   FROM (") + sqlDados + u')';
}

void TGeradorEtiquetaBase::CopiarParametros(db::Query& dados, db::Query& linhas) {
    for (db::Param& origem : dados.params()) {
        // Parameters the line query lacks are skipped; the type is set before the value.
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
    // Unicode mode joins every column of every row into one text. Columns named with UNICODE are
    // decoded from hex via the ANSI bytes; nothing is written to arquivo.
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
    // With no columns, the result is empty and the file gets nothing.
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
    // Consecutive columns whose group matches the previous one join into the pending line; a
    // change of group emits it. Example: columns X1, X1, X2 holding a, b, c give the lines "ab"
    // and "c".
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
    // The whole output is written in one call after all rows; a short write raises.
    if (arquivo && arquivo->write(saida) != saida.size()) {
        throw rtl::Exception(QStringLiteral("Problemas ao gravar o arquivo de impressão!"));
    }
    return r;
}

bool TGeradorEtiquetaBase::ImprimirArquivoPorta(const QString& arquivo, const QString& porta) {
    // The sound flag doubles as this method's result, so it starts cleared.
    disparaSomErro = false;
    const QFileInfo info(arquivo);
    // A missing file or a directory returns true without a message.
    if (!info.exists() || info.isDir()) {
        disparaSomErro = true;
        return disparaSomErro;
    }
    // Each message sets disparaSomErro, so any reported step makes the result true.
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
                // Example: "A\r\nB\n" becomes "AB".
                if (ch != '\r' && ch != '\n') junto += ch;
            }
            texto = DeAnsi(junto);
        }
    }
    // A file with no text returns the flag: false when it was simply empty, true after a reported
    // read failure.
    if (texto.isEmpty()) return disparaSomErro;

    const QString conexao = QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !");
    const QString abrir = QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !");
    const QString enviar = QStringLiteral("Problemas ao enviar dados para a impressora !");
    const QString fechar = QStringLiteral("Problemas ao fechar a conexão com a impressora !");
    // The spooler gets the text in UTF-8 as the raw writer sends it; the current printer ("TSPRN",
    // "PRN") the text and a line break; a port the text in the ANSI code page and CR LF.
    QByteArray bytes;
    // "GENERIC" is matched without regard to case; "TSPRN" and "PRN" only as written.
    if (rtl::AnsiUpperCase(porta) == QStringLiteral("GENERIC") || EhFilaCups(porta)) {
        bytes = texto.toUtf8();
    } else if (porta == QStringLiteral("TSPRN") || porta == QStringLiteral("PRN")) {
        bytes = (texto + QStringLiteral("\r\n")).toUtf8();
    } else {
        bytes = ParaAnsi(texto) + "\r\n";
    }
    try {
        EnviarEtiqueta(ViaSaida::ArquivoPorta, porta, bytes, QFileInfo(arquivo).fileName());
    } catch (const EFalhaSaida& e) {
        // Each step after the one that failed fails as well and says so, as the channel's steps do.
        using E = EFalhaSaida::Etapa;
        // Text after the first CR of the exception message; empty when it has none.
        const QString causa = e.message().section(u'\r', 1);
        switch (e.etapa()) {
        // An Atribuir failure shows four messages, an Abrir failure three.
        case E::Atribuir: falha(conexao); [[fallthrough]];
        case E::Abrir:
            falha(abrir);
            falha(enviar);
            falha(fechar);
            break;
        case E::Escrever: falha(causa.isEmpty() ? enviar : enviar + u'\r' + causa); break;
        case E::Fechar: falha(fechar); break;
        case E::Impressora: falha(e.message()); break;
        }
    }
    return disparaSomErro;
}

int TGeradorEtiquetaBase::ImprimirArquivoSpool(const QString& arquivo, const QString& impressora) {
    // The label file goes byte for byte; it joins the run's job for that printer.
    QFile f(arquivo);
    QByteArray bytes;
    // readAll runs only after a successful open; the comma operator then tests its error.
    if (!f.open(QIODevice::ReadOnly) || (bytes = f.readAll(), f.error() != QFileDevice::NoError)) {
        // EIO when the file exists but cannot be read, ENOENT when it is missing.
        const int codigo = QFileInfo::exists(arquivo) ? EIO : ENOENT;
        Mensagem(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!\r\rCódigo Técnico do Erro => ") +
                     QString::number(codigo),
                 9, true);
        return codigo;
    }
    try {
        EnviarEtiqueta(ViaSaida::Spool, impressora, bytes, QFileInfo(arquivo).fileName());
    } catch (const EFalhaSaida& e) {
        Mensagem(e.message(), 9, true);
        // A failure that carries no code is reported as EIO, so a nonzero result always means
        // failure.
        return e.codigo() != 0 ? e.codigo() : EIO;
    }
    return 0;
}

}  // namespace labels
