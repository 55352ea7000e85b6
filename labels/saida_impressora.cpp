#include "labels/saida_impressora.h"

#include "data/settings.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/print/codepage.h"
#include "platform/print/port.h"
#include "platform/print/spooler.h"
#include "platform/print/text_printer.h"

namespace labels {

QString CodePageAnsi() {
    const QString cp = zepra::Settings::instance().codePage();
    return cp.trimmed().isEmpty() ? print::defaultCodePage() : cp;
}

QByteArray ParaAnsi(const QString& texto) { return print::toCodePage(texto, CodePageAnsi()); }

QString DeAnsi(const QByteArray& bytes) { return print::fromCodePage(bytes, CodePageAnsi()); }

bool AbrirPorta(print::PortWriter& writer, const QString& porta) {
    const QString path = zepra::Settings::instance().portDevice(porta);
    return writer.open(path, path == porta);
}

void EnviarPortaImpressora(const QString& texto, const QString& porta) {
    if (rtl::Trim(texto).isEmpty()) return;
    if (rtl::AnsiUpperCase(porta) == QStringLiteral("GENERIC")) {
        EnviarSpoolRaw(QStringLiteral("Generic"), texto);
        return;
    }
    bool ok;
    if (porta == QStringLiteral("TSPRN")) {
        print::TextPrinterStream printer;
        ok = printer.assign() && printer.open() && printer.write(texto + QStringLiteral("\r\n")) && printer.close();
    } else {
        print::PortWriter writer;
        ok = AbrirPorta(writer, porta) && writer.write(texto.toUtf8() + "\r\n");
        ok = writer.isOpen() ? writer.close() && ok : false;
    }
    if (!ok) {
        throw rtl::Exception(QStringLiteral("Problemas ao abrir conexão com a porta ") + porta +
                             QStringLiteral(" da impressora !"));
    }
}

QString EscolherDestinoSpool(const QString& nomeImpressora) {
    const QString parte = rtl::AnsiUpperCase(nomeImpressora);
    for (const QString& destino : print::destinations()) {
        if (rtl::AnsiUpperCase(destino).contains(parte)) return destino;
    }
    return print::defaultDestination();
}

void EnviarSpoolRaw(const QString& nomeImpressora, const QString& dados) {
    const QString destino = EscolherDestinoSpool(nomeImpressora);
    if (destino.isEmpty()) return;
    print::printRaw(destino, QStringLiteral("Spooler Document Name"), dados.toUtf8());
}

}  // namespace labels
