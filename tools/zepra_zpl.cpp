// zepra-zpl: renders ZPL to PNG, one file per label, offline.
//
//   zepra-zpl FILE|- -o OUT.png [--dpmm N] [--width MM --height MM]
//   zepra-zpl --database DB --layout ID [--param NAME=VALUE]... -o OUT.png [--dpmm N] [--width MM --height MM]
//
// One label goes to OUT.png; several to OUT-1.png, OUT-2.png, ... Warnings and errors go to standard
// error. Exit status: 0 rendered (warnings allowed), 1 the input has errors (what could be drawn was
// written), 2 nothing could be rendered (usage, unreadable input, database or layout error).
// The layout preview fills a ZPL template layout with the parameters exactly as printing does and
// reads a private copy of the database file, so nothing it runs can change the database.

#include "labels/etiqueta_zpl.h"
#include "labels/zpl/zpl.h"
#include "platform/db/db.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

constexpr int kOk = 0, kInputErrors = 1, kFailed = 2;

void say(const QString& kind, const QString& text) {
    std::fprintf(stderr, "zepra-zpl: %s%s\n", kind.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

int usage(const QString& why) {
    if (!why.isEmpty()) say(QStringLiteral("erro: "), why);
    std::fprintf(stderr,
                 "uso: zepra-zpl ARQUIVO|- -o SAIDA.png [--dpmm 6|8|12|24] [--width MM --height MM]\n"
                 "     zepra-zpl --database BANCO --layout ID [--param NOME=VALOR]... -o SAIDA.png [--dpmm N]\n");
    return kFailed;
}

// A parameter value typed as the layout's query expects it: a number, a date (dd/mm/yyyy) or text.
labels::TParametrosEtiqueta* parametro(const QString& nome, const QString& valor) {
    bool numero = false;
    const double d = valor.toDouble(&numero);
    if (numero) return new labels::TParametrosEtiqueta{nome, rtl::Variant(d), db::ftFloat};
    const QDate data = QDate::fromString(valor, QStringLiteral("dd/MM/yyyy"));
    if (data.isValid()) {
        const double dia = double(QDate(1899, 12, 30).daysTo(data));  // the engine's day numbers
        return new labels::TParametrosEtiqueta{nome, rtl::Variant::fromDateTime(dia), db::ftDateTime};
    }
    return new labels::TParametrosEtiqueta{nome, rtl::Variant(valor), db::ftString};
}

// Copies the database file (and its journal files) into `pasta`; returns the copy's path.
std::optional<QString> copiarBanco(const QString& banco, const QTemporaryDir& pasta) {
    const QString copia = pasta.filePath(QStringLiteral("preview.db"));
    if (!QFile::copy(banco, copia)) return std::nullopt;
    for (const char* sufixo : {"-wal", "-journal"}) {
        const QString extra = banco + QLatin1String(sufixo);
        if (QFile::exists(extra) && !QFile::copy(extra, copia + QLatin1String(sufixo))) return std::nullopt;
    }
    return copia;
}

QString outputName(const QString& out, int number) {
    const QFileInfo info(out);
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix();
    const QString base = info.suffix().isEmpty() ? out : out.left(out.size() - suffix.size() - 1);
    return base + QStringLiteral("-%1.").arg(number) + suffix;
}

}  // namespace

int main(int argc, char** argv) {
    // The renderer never shows a window; fonts still need a GUI application. Qt's own chatter about
    // the desktop session would drown the warnings this tool prints.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtCriticalMsg || type == QtFatalMsg) say(QStringLiteral("Qt: "), msg);
    });
    QGuiApplication app(argc, argv);

    QString input, output, database, layout;
    QStringList params;
    zpl::RenderOptions options;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        QString v;
        bool ok = true;
        if (a == QLatin1String("-o")) {
            ok = value(output);
        } else if (a == QLatin1String("--dpmm")) {
            ok = value(v);
            options.dpmm = v.toInt(&ok);
            ok = ok && zpl::isSupportedDpmm(options.dpmm);
        } else if (a == QLatin1String("--width") || a == QLatin1String("--height")) {
            ok = value(v);
            const double mm = v.toDouble(&ok);
            ok = ok && mm > 0 && mm <= 2000;
            (a == QLatin1String("--width") ? options.widthMm : options.heightMm) = mm;
        } else if (a == QLatin1String("--database")) {
            ok = value(database);
        } else if (a == QLatin1String("--layout")) {
            ok = value(layout);
        } else if (a == QLatin1String("--param")) {
            ok = value(v) && v.contains(QLatin1Char('=')) && v.indexOf(QLatin1Char('=')) > 0;
            params << v;
        } else if ((a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) || !input.isEmpty()) {
            return usage(QStringLiteral("argumento inesperado: ") + a);
        } else {
            input = a;
        }
        if (!ok) return usage(QStringLiteral("valor inválido ou ausente para ") + a);
    }
    if (output.isEmpty()) return usage(QStringLiteral("falta -o SAIDA.png"));
    if (layout.isEmpty() != database.isEmpty()) return usage(QStringLiteral("--layout e --database vão juntos"));
    if (!layout.isEmpty() && !input.isEmpty()) return usage(QStringLiteral("informe um arquivo ZPL ou --layout, não os dois"));
    if (layout.isEmpty() && input.isEmpty()) return usage(QStringLiteral("falta o arquivo ZPL (ou - para a entrada padrão)"));
    if (layout.isEmpty() && !params.isEmpty()) return usage(QStringLiteral("--param só vale com --layout"));

    QByteArray zplData;
    if (!layout.isEmpty()) {
        bool ok = false;
        const double id = layout.toDouble(&ok);
        if (!ok) return usage(QStringLiteral("--layout precisa de um número"));
        if (!QFileInfo(database).isFile()) {
            say(QStringLiteral("erro: "), QStringLiteral("banco %1 não encontrado").arg(database));
            return kFailed;
        }
        QTemporaryDir pasta;
        const std::optional<QString> copia = pasta.isValid() ? copiarBanco(database, pasta) : std::nullopt;
        if (!copia) {
            say(QStringLiteral("erro: "), QStringLiteral("não foi possível ler o banco %1").arg(database));
            return kFailed;
        }
        try {
            db::Database banco(QStringLiteral("Data_Base"));
            banco.params() << QStringLiteral("SERVER NAME=") + *copia;
            labels::TParametrosEtiquetaList lista;
            for (const QString& p : params) {
                const qsizetype eq = p.indexOf(QLatin1Char('='));
                lista.Add(parametro(p.left(eq), p.mid(eq + 1)));
            }
            const QString resolucao = options.dpmm >= 24 ? QStringLiteral("3")
                                      : options.dpmm >= 12 ? QStringLiteral("2")
                                                           : QStringLiteral("1");
            {
                db::Query tipo(QStringLiteral("Data_Base"));
                tipo.sql() << QStringLiteral("SELECT NOVO_LAYOUT FROM ZEPRA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :ID");
                tipo.paramByName(QStringLiteral("ID")).setAsFloat(id);
                tipo.open();
                if (!tipo.eof() && tipo.field(0).asInteger() != 1) {
                    say(QStringLiteral("erro: "),
                        QStringLiteral("o layout %1 é um layout de campos (texto); a pré-visualização desenha só layouts ZPL")
                            .arg(layout));
                    return kFailed;
                }
            }
            const QStringList etiquetas = labels::GerarEtiquetasZPL(lista, QString(), id, resolucao);
            if (etiquetas.isEmpty()) {
                say(QStringLiteral("erro: "), QStringLiteral("a consulta do layout %1 não trouxe nenhuma linha").arg(layout));
                return kFailed;
            }
            // As printing sends them: each copy in UTF-8 followed by CR LF.
            for (const QString& e : etiquetas) zplData += e.toUtf8() + "\r\n";
            banco.close();
        } catch (const std::exception& e) {
            say(QStringLiteral("erro: "), QString::fromUtf8(e.what()));
            return kFailed;
        }
    } else {
        QFile f;
        const bool opened = input == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                                        : (f.setFileName(input), f.open(QIODevice::ReadOnly));
        if (!opened) {
            say(QStringLiteral("erro: "), QStringLiteral("não foi possível ler %1").arg(input));
            return kFailed;
        }
        // Up to one byte past the limit, enough to refuse; a pipe hands its bytes over in pieces.
        while (zplData.size() <= options.limits.maxInputBytes) {
            const QByteArray piece = f.read(options.limits.maxInputBytes + 1 - zplData.size());
            if (piece.isEmpty() && (f.atEnd() || !f.waitForReadyRead(-1))) break;
            zplData += piece;
        }
    }

    QStringList written;
    QString writeError;
    const int dotsPerMetre = options.dpmm * 1000;
    const zpl::RenderResult result = zpl::render(zplData, options, [&](zpl::Label&& label) {
        QImage img = label.image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        img.setDotsPerMeterX(dotsPerMetre);
        img.setDotsPerMeterY(dotsPerMetre);
        const QString name = outputName(output, label.number);
        if (!img.save(name, "PNG")) {
            writeError = QStringLiteral("não foi possível gravar %1").arg(name);
            return false;
        }
        written << name;
        return true;
    });
    for (const QString& w : result.warnings) say(QStringLiteral("aviso: "), w);
    for (const QString& e : result.errors) say(QStringLiteral("erro: "), e);
    if (!writeError.isEmpty()) {
        say(QStringLiteral("erro: "), writeError);
        return kFailed;
    }
    if (written.size() == 1) {
        QFile::remove(output);
        if (!QFile::rename(written.first(), output)) {
            say(QStringLiteral("erro: "), QStringLiteral("não foi possível gravar %1").arg(output));
            return kFailed;
        }
    }
    if (written.isEmpty()) return kFailed;
    return result.ok() ? kOk : kInputErrors;
}
