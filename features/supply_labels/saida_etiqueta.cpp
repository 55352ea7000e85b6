// Output of one supply label: the template road through the ZPL printer, the field road through a
// line query per record to a port, the current printer or a work file printed by a command.
#include "data/settings.h"
#include "features/supply_labels/U_EtiquetaCodigoBarraSuprimentos.h"
#include "features/supply_labels/mensagens.h"
#include "labels/etiqueta_zpl.h"
#include "labels/saida_execucao.h"
#include "labels/saida_impressora.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/print/port.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace supply {

namespace {

const QString kArquivoEtiqueta = QStringLiteral("etiqueta.txt");
const QString kArquivoLote = QStringLiteral("etiqueta.bat");

QString aspas(const QString& s) {
    QString t = s;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// A word for /bin/sh that stays one word whatever it holds.
QString aspasShell(const QString& s) {
    QString t = s;
    t.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

bool numerico(db::FieldType k) {
    switch (k) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftAutoInc:
    case db::ftFloat:
    case db::ftCurrency:
    case db::ftBCD:
        return true;
    default:
        return false;
    }
}

bool dataHora(db::FieldType k) {
    return k == db::ftDate || k == db::ftTime || k == db::ftDateTime;
}

void ligarCodigoMaterial(db::Query& q, int codigo) {
    for (db::Param& p : q.params()) {
        if (rtl::UpperCase(p.name()) == QStringLiteral("CODIGO_MATERIAL")) p.setAsInteger(codigo);
    }
}

// The environment of the printer's command: the process's own without its secrets (the passwords
// the tools and the settings take from there, and any other password, token or key).
QProcessEnvironment ambienteDoComando() {
    static const QRegularExpression segredo(QStringLiteral("PASSW|SECRET|TOKEN|CREDENTIAL|(^|_)KEY($|_)|^ZEPRA_"),
                                            QRegularExpression::CaseInsensitiveOption);
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    for (const QString& nome : ambiente.keys()) {
        if (segredo.match(nome).hasMatch()) ambiente.remove(nome);
    }
    return ambiente;
}

// Runs a program and waits for it; the label's work files are read by it. A command that fails
// (the copy to the port included: it is its last step) fails the label.
void executar(const QStringList& argumentos) {
    QProcess p;
    p.setWorkingDirectory(QDir::currentPath());
    p.setProcessEnvironment(ambienteDoComando());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("/bin/sh"), argumentos);
    if (!p.waitForStarted(-1)) {
        throw rtl::Exception(QStringLiteral("Não foi possível executar o comando de impressão: ") + p.errorString());
    }
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit) {
        throw rtl::Exception(QStringLiteral("O comando de impressão foi interrompido."));
    }
    if (p.exitCode() != 0) {
        throw rtl::Exception(QStringLiteral("O comando de impressão terminou com erro (código ") +
                             QString::number(p.exitCode()) + QStringLiteral(")."));
    }
}

// Limits of the calling thread's print run (the settings' outside one).
const zepra::PrinterTimeouts& limitesDaSaida() {
    if (labels::EscopoImpressao* escopo = labels::EscopoImpressao::atual()) return escopo->execucao().limites();
    return zepra::Settings::instance().printerTimeouts();
}

// A port's message: what failed, the port on a line of its own (a path is never broken across
// lines) and what is wrong with it.
QString mensagemPorta(const QString& inicio, const QString& porta, int erro) {
    const QString caminho = zepra::Settings::instance().portDevice(porta);
    QString texto = inicio + QStringLiteral("\r") + porta;
    if (caminho != porta) texto += QStringLiteral(" (") + caminho + QStringLiteral(")");
    const QString causa = labels::CausaFalhaPorta(caminho, erro, limitesDaSaida());
    if (!causa.isEmpty()) texto += QStringLiteral("\r") + causa;
    return texto;
}

[[noreturn]] void falhaAbrir(const QString& porta, int erro) {
    throw rtl::Exception(mensagemPorta(QStringLiteral("Não foi possível abrir a porta:"), porta, erro));
}

[[noreturn]] void falhaArquivo(const QString& arquivo, int erro) {
    throw rtl::Exception(mensagemPorta(QStringLiteral("Não foi possível gravar o arquivo de trabalho:"), arquivo, erro));
}

// A label the print run refused, as this screen says it: the step that failed, the port on a line of
// its own, and the cause (the printer's or spooler's own words for a refusal of theirs).
[[noreturn]] void falhaSaida(const labels::EFalhaSaida& e, const QString& porta) {
    using E = labels::EFalhaSaida::Etapa;
    switch (e.etapa()) {
    case E::Atribuir:
        if (porta == QStringLiteral("TSPRN")) {
            throw rtl::Exception(QStringLiteral("Não há impressora atual para imprimir a etiqueta."));
        }
        falhaAbrir(porta, e.codigo());
    case E::Abrir: falhaAbrir(porta, e.codigo());
    case E::Escrever:
    case E::Fechar:
        throw rtl::Exception(mensagemPorta(QStringLiteral("Não foi possível gravar a etiqueta na porta:"), porta, e.codigo()));
    case E::Impressora: break;
    }
    throw rtl::Exception(QStringLiteral("Não foi possível enviar a etiqueta para a porta:\r") + porta +
                         QStringLiteral("\r") + e.message());
}

void enviar(const QString& porta, const QByteArray& bytes) {
    try {
        labels::EnviarEtiqueta(labels::ViaSaida::Porta, porta, bytes);
    } catch (const labels::EFalhaSaida& e) {
        falhaSaida(e, porta);
    }
}

}  // namespace

QString ExpressaoCampo(bool fixo, const QString& tipo, db::FieldType kind, const QString& conteudo,
                       const QString& formato, const QString& tamanho) {
    const QString nls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");
    if (tipo != QStringLiteral("V")) {
        return fixo ? QStringLiteral("RPAD(") + aspas(conteudo) + QStringLiteral(", ") + tamanho + QStringLiteral(")")
                    : aspas(conteudo);
    }
    const QString coluna = QLatin1Char('"') + conteudo + QLatin1Char('"');
    if (numerico(kind)) {
        return QStringLiteral("TO_CHAR(") + coluna + QStringLiteral(", ") + aspas(formato) + QStringLiteral(", ") + nls +
               QStringLiteral(")");
    }
    if (dataHora(kind)) {
        const QString texto = QStringLiteral("TO_CHAR(") + coluna + QStringLiteral(", ") + aspas(formato) +
                              QStringLiteral(")");
        return fixo ? QStringLiteral("RPAD(") + texto + QStringLiteral(", ") + tamanho + QStringLiteral(")") : texto;
    }
    if (kind == db::ftString) {
        return fixo ? QStringLiteral("RPAD(") + coluna + QStringLiteral(", ") + tamanho + QStringLiteral(")") : coluna;
    }
    return QString();
}

void TF_EtiquetaCodigoBarraSuprimentos::MontaSQLRegistro() {
    const QString sqlLayout = Q_Arquivos.fieldByName(QStringLiteral("SQL")).asString();
    Q_SQL.close();
    Q_SQL.setSql({sqlLayout});
    ligarCodigoMaterial(Q_SQL, vCodigoMaterial);
    Q_SQL.open();

    Q_Campo.close();
    Q_Campo.paramByName(QStringLiteral("ID_LAYOUT_EXP_REGISTRO"))
        .setAsFloat(Q_Registro.fieldByName(QStringLiteral("ID_LAYOUT_EXP_REGISTRO")).asFloat());
    Q_Campo.open();

    const db::Field& fixoCampo = Q_Registro.fieldByName(QStringLiteral("FIXO"));
    const bool fixo = !fixoCampo.isNull() && fixoCampo.asFloat() == 1;
    QString sql;
    for (Q_Campo.first(); !Q_Campo.eof(); Q_Campo.next()) {
        const QString tipo = Q_Campo.fieldByName(QStringLiteral("TIPO")).asString();
        const QString conteudo = Q_Campo.fieldByName(QStringLiteral("CONTEUDO")).asString();
        const db::FieldType kind =
            tipo == QStringLiteral("V") ? Q_SQL.fieldByName(conteudo).dataType() : db::ftUnknown;
        const QString expressao =
            ExpressaoCampo(fixo, tipo, kind, conteudo, Q_Campo.fieldByName(QStringLiteral("FORMATO")).asString(),
                           Q_Campo.fieldByName(QStringLiteral("TAMANHO")).asString());
        if (expressao.isEmpty()) continue;
        sql += (sql.isEmpty() ? QStringLiteral("SELECT ") : QStringLiteral(", ")) + expressao + QStringLiteral(" AS X") +
               rtl::IntToStr(Q_Campo.fieldByName(QStringLiteral("ORDEM")).asInteger());
    }
    if (sql.isEmpty()) {
        sql = QStringLiteral("SELECT NULL LINHA FROM (") + sqlLayout + QStringLiteral(")");
    } else {
        sql += QStringLiteral("   FROM (") + sqlLayout + QStringLiteral(")");
    }

    Q_SQL.close();
    Q_SQL.setSql({sql});
    ligarCodigoMaterial(Q_SQL, vCodigoMaterial);
    abrirLinhas(Q_SQL, Q_Arquivos.fieldByName(QStringLiteral("DESCRICAO")).asString());
}

void TF_EtiquetaCodigoBarraSuprimentos::abrirLinhas(db::Query& q, const QString& descricaoLayout) {
    try {
        q.open();
    } catch (const rtl::EAbort&) {
        throw;
    } catch (const std::exception& e) {
        const QString texto = QStringLiteral("Erro ao formatar campo do arquivo!") + QStringLiteral("\r") +
                              QStringLiteral("Verifique Lay-Out de Exportação : ") + descricaoLayout +
                              QStringLiteral("\r\r") + mensagemDe(e);
        app::Thread::synchronize([&] { MessageDlg(texto, mtError, this); });
        rtl::Abort();
    }
}

void TF_EtiquetaCodigoBarraSuprimentos::Gera_Etiqueta() {
    TEtiquetasExecucao(*this, lerControles()).Imprimir(vCodigoMaterial);
}

// ---- a run's labels ---------------------------------------------------------------------------

// A row of the layout list, and for a field layout its records once read.
struct TEtiquetasExecucao::Layout {
    struct Registro {
        bool umaLinha = false;  // the record writes its first line only
        std::unique_ptr<db::Query> linhas;  // the record's line query, prepared
    };
    double id = 0;
    QString idTexto;
    QString descricao;
    QString sql;
    bool registrosLidos = false;
    std::vector<Registro> registros;

    // A label whose layout's data query returned no row: nothing was printed.
    EEtiquetaNaoImpressa semDados() const {
        return EEtiquetaNaoImpressa(QStringLiteral("Etiqueta não impressa: o SQL do Layout (") + idTexto +
                                    QStringLiteral(" - ") + descricao + QStringLiteral(") não retornou dados."));
    }
};

TEtiquetasExecucao::TEtiquetasExecucao(TF_EtiquetaCodigoBarraSuprimentos& tela,
                                       TF_EtiquetaCodigoBarraSuprimentos::Controles controles)
    : tela_(tela), c_(std::move(controles)) {}

TEtiquetasExecucao::~TEtiquetasExecucao() = default;

void TEtiquetasExecucao::lerLista() {
    if (listaLida_) return;
    tela_.abrirArquivos(c_.empresa);
    db::Query& q = tela_.Q_Arquivos;
    layouts_.clear();
    modelo_ = q.fieldByName(QStringLiteral("NOVO_LAYOUT")).asInteger() == 1;
    for (q.first(); !q.eof(); q.next()) {
        Layout l;
        l.id = q.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asFloat();
        l.idTexto = q.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asString();
        l.descricao = q.fieldByName(QStringLiteral("DESCRICAO")).asString();
        l.sql = q.fieldByName(QStringLiteral("SQL")).asString();
        layouts_.push_back(std::move(l));
        if (modelo_) break;  // a template layout prints the list's first row
    }
    if (modelo_ && !layouts_.empty()) {
        db::Query descoberta;
        descoberta.setSql({layouts_.front().sql});
        pedeMaterial_ = descoberta.findParam(QStringLiteral("CODIGO_MATERIAL")) != nullptr;
    }
    listaLida_ = true;
}

void TEtiquetasExecucao::Imprimir(int codigoMaterial) {
    lerLista();
    if (modelo_) {
        imprimirModelo(codigoMaterial);
    } else {
        imprimirCampos(codigoMaterial);
    }
}

QString TF_EtiquetaCodigoBarraSuprimentos::parametrosModelo(labels::TParametrosEtiquetaList& lista) {
    const QString sqlLayout = Q_Arquivos.fieldByName(QStringLiteral("SQL")).asString();
    db::Query descoberta;
    descoberta.setSql({sqlLayout});
    if (descoberta.findParam(QStringLiteral("CODIGO_MATERIAL"))) {
        lista.Add(QStringLiteral("CODIGO_MATERIAL"), rtl::Variant(vCodigoMaterial), db::ftFloat);
    }
    return sqlLayout;
}

bool TF_EtiquetaCodigoBarraSuprimentos::montarCampos(QByteArray& etiqueta, QString& texto) {
    Q_Registro.close();
    Q_Registro.paramByName(QStringLiteral("ID_LAYOUT_EXP"))
        .setAsFloat(Q_Arquivos.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asFloat());
    Q_Registro.open();
    bool ultimoVazio = false;
    for (Q_Registro.first(); !Q_Registro.eof(); Q_Registro.next()) {
        MontaSQLRegistro();
        const bool umaLinha = Q_Registro.fieldByName(QStringLiteral("REGISTRO")).asString() == QStringLiteral("N");
        ultimoVazio = Q_SQL.isEmpty();
        const int colunas = Q_SQL.fieldCount();
        for (Q_SQL.first(); !Q_SQL.eof(); Q_SQL.next()) {
            QString linha;
            for (int i = 0; i < colunas; ++i) linha += Q_SQL.field(i).asString();
            etiqueta += labels::ParaAnsi(linha) + QByteArrayLiteral("\r\n");
            texto += linha + QLatin1Char('\n');
            if (umaLinha) break;
        }
    }
    return ultimoVazio;
}

QList<EtiquetaMontada> TF_EtiquetaCodigoBarraSuprimentos::montarEtiqueta(const Controles& c) {
    QList<EtiquetaMontada> pecas;
    abrirArquivos(c.empresa);
    if (Q_Arquivos.fieldByName(QStringLiteral("NOVO_LAYOUT")).asInteger() == 1) {
        labels::TParametrosEtiquetaList lista;
        const QString sqlLayout = parametrosModelo(lista);
        const QStringList copias = labels::GerarEtiquetasZPL(
            lista, sqlLayout, Q_Arquivos.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asInteger(), QString());
        for (const QString& copia : copias) {
            const QByteArray bytes = labels::BytesPortaImpressora(copia, c.porta);
            if (!bytes.isEmpty()) pecas.append({true, bytes, QString()});
        }
        return pecas;
    }
    const bool tsprn = c.porta == QStringLiteral("TSPRN");
    for (Q_Arquivos.first(); !Q_Arquivos.eof(); Q_Arquivos.next()) {
        EtiquetaMontada peca;
        montarCampos(peca.bytes, peca.texto);
        if (peca.bytes.isEmpty()) continue;  // no line: nothing is sent (the run fails the label)
        // The current printer draws the text; every other port gets the lines in the code page.
        if (tsprn) peca.bytes = peca.texto.toUtf8();
        pecas.append(peca);
    }
    return pecas;
}

// A label whose layout's data query returned no row: nothing was printed.
QString TF_EtiquetaCodigoBarraSuprimentos::semDados() {
    return QStringLiteral("Etiqueta não impressa: o SQL do Layout (") +
           Q_Arquivos.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asString() + QStringLiteral(" - ") +
           Q_Arquivos.fieldByName(QStringLiteral("DESCRICAO")).asString() + QStringLiteral(") não retornou dados.");
}

void TEtiquetasExecucao::imprimirModelo(int codigoMaterial) {
    const Layout& layout = layouts_.front();
    labels::TParametrosEtiquetaList lista;
    if (pedeMaterial_) lista.Add(QStringLiteral("CODIGO_MATERIAL"), rtl::Variant(codigoMaterial), db::ftFloat);
    // A failure is the run's to decide on (retry, skip or stop): it leaves the label.
    int enviadas = 0;
    try {
        if (!zpl_) {
            // The layout's id as the list gives it, a whole number.
            const double id = static_cast<int>(layout.id);
            zpl_ = std::make_unique<labels::TModeloZPL>(id, labels::TModeloZPL::ResolucaoEstacao(), layout.sql);
            zpl_->CarimbarUmaVezPorSegundo();
        }
        zpl_->Imprimir(lista, c_.porta, &enviadas);
    } catch (const labels::EFalhaSaida& e) {
        falhaSaida(e, c_.porta);
    }
    if (enviadas == 0) throw layout.semDados();
}

void TEtiquetasExecucao::prepararCampos(Layout& layout, int codigoMaterial) {
    if (layout.registrosLidos) return;
    // The line query of each record is built over the layout's SQL as the form builds it, once.
    db::Query& arquivos = tela_.Q_Arquivos;
    db::Query& registro = tela_.Q_Registro;
    for (arquivos.first(); !arquivos.eof() && arquivos.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asFloat() != layout.id;) {
        arquivos.next();
    }
    tela_.vCodigoMaterial = codigoMaterial;
    std::vector<Layout::Registro> registros;
    registro.close();
    registro.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(layout.id);
    registro.open();
    for (registro.first(); !registro.eof(); registro.next()) {
        tela_.MontaSQLRegistro();
        Layout::Registro r;
        r.umaLinha = registro.fieldByName(QStringLiteral("REGISTRO")).asString() == QStringLiteral("N");
        r.linhas = std::make_unique<db::Query>(QStringLiteral("Data_Base"));
        r.linhas->setSql({tela_.Q_SQL.sqlText()});
        tela_.Q_SQL.close();
        registros.push_back(std::move(r));
    }
    registro.close();
    layout.registros = std::move(registros);
    layout.registrosLidos = true;
}

void TEtiquetasExecucao::imprimirCampos(int codigoMaterial) {
    const bool prn = c_.porta == QStringLiteral("PRN");
    const bool tsprn = c_.porta == QStringLiteral("TSPRN");
    const bool lote = !prn && !tsprn && !c_.comandoLote.isEmpty();

    for (Layout& layout : layouts_) {
        prepararCampos(layout, codigoMaterial);
        // The label is built whole before anything leaves: a record that fails sends no half label.
        QByteArray etiqueta;  // lines in the ANSI code page, each ended by CR LF
        QString texto;        // the same lines for the current printer
        for (Layout::Registro& r : layout.registros) {
            db::Query& q = *r.linhas;
            q.close();
            ligarCodigoMaterial(q, codigoMaterial);
            tela_.abrirLinhas(q, layout.descricao);
            const int colunas = q.fieldCount();
            for (; !q.eof(); q.next()) {
                QString linha;
                for (int i = 0; i < colunas; ++i) linha += q.field(i).asString();
                etiqueta += labels::ParaAnsi(linha) + QByteArrayLiteral("\r\n");
                texto += linha + QLatin1Char('\n');
                if (r.umaLinha) break;
            }
            q.close();  // no read stays open on the connection between labels
        }
        if (etiqueta.isEmpty()) throw layout.semDados();

        if (tsprn) {
            enviar(c_.porta, texto.toUtf8());
        } else if (!prn && !lote) {
            enviar(c_.porta, etiqueta);
        } else {
            // The work file, and the command that copies it to the port; both are gone when the
            // label is. Ports reach the shell only as quoted words: no port text can run a command.
            const QString txt = QDir::current().filePath(kArquivoEtiqueta);
            const QString bat = QDir::current().filePath(kArquivoLote);
            struct Limpeza {
                const QString& txt;
                const QString& bat;
                bool comLote;
                ~Limpeza() {
                    QFile::remove(txt);
                    if (comLote) QFile::remove(bat);
                }
            } limpeza{txt, bat, lote};
            print::PortWriter arquivo;
            if (!arquivo.open(txt, true) || !arquivo.write(etiqueta) || !arquivo.close()) falhaArquivo(txt, arquivo.error());
            const QString porta = zepra::Settings::instance().portDevice(prn ? QStringLiteral("PRN") : c_.porta);
            labels::EnviarEtiquetaPor(porta, etiqueta, [&] {
                if (prn) {
                    executar({QStringLiteral("-c"), QStringLiteral("cat etiqueta.txt > \"$1\""), QStringLiteral("sh"), porta});
                    return;
                }
                QFile f(bat);
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) falhaArquivo(bat, 0);
                f.write(c_.comandoLote.toLocal8Bit() + '\n');
                f.write("cat etiqueta.txt > " + aspasShell(porta).toLocal8Bit() + '\n');
                f.close();
                executar({kArquivoLote});
            });
        }
    }
}

}  // namespace supply
