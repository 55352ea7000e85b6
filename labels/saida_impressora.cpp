/*
 * Converts text to and from the settings' code page, opens ports through the settings' device map,
 * builds each label's bytes and hands them to the calling thread's print run, and sends raw
 * spooler documents to a destination chosen by name. The settings are read again on every call.
 */
#include "labels/saida_impressora.h"

#include "data/settings.h"
#include "labels/saida_execucao.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/print/codepage.h"
#include "platform/print/port.h"
#include "platform/print/spooler.h"

namespace labels {

// A blank or whitespace-only setting falls back to the platform's default code page.
QString CodePageAnsi() {
    const QString cp = zepra::Settings::instance().codePage();
    return cp.trimmed().isEmpty() ? print::defaultCodePage() : cp;
}

QByteArray ParaAnsi(const QString& texto) { return print::toCodePage(texto, CodePageAnsi()); }

QString DeAnsi(const QByteArray& bytes) { return print::fromCodePage(bytes, CodePageAnsi()); }

bool AbrirPorta(print::PortWriter& writer, const QString& porta) {
    const QString path = zepra::Settings::instance().portDevice(porta);
    // The flag is true only when the settings returned the designation unchanged, so that name is
    // opened as a plain path.
    return writer.open(path, path == porta);
}

QByteArray BytesPortaImpressora(const QString& texto, const QString& porta) {
    // Blank text yields empty bytes, which EnviarPortaImpressora takes as nothing to send.
    if (rtl::Trim(texto).isEmpty()) return {};
    // The spooler gets the text as the raw writer sends it, without a line break; every other target
    // gets the text and CR LF (the current printer reads the same UTF-8 as text).
    const bool spool = rtl::AnsiUpperCase(porta) == QStringLiteral("GENERIC") || EhFilaCups(porta);
    // Example: "ABC" to "COM1" gives 5 bytes, while "ABC" to "cups:Q" or "generic" gives 3.
    return spool ? texto.toUtf8() : texto.toUtf8() + "\r\n";
}

void EnviarPortaImpressora(const QString& texto, const QString& porta) {
    const QByteArray bytes = BytesPortaImpressora(texto, porta);
    if (!bytes.isEmpty()) EnviarEtiqueta(ViaSaida::Porta, porta, bytes);
}

QString EscolherDestinoSpool(const QString& nomeImpressora) {
    const QString parte = rtl::AnsiUpperCase(nomeImpressora);
    for (const QString& destino : print::destinations()) {
        // The first match in the platform's listing order wins. An empty name is contained in
        // every name, so it picks the first destination.
        if (rtl::AnsiUpperCase(destino).contains(parte)) return destino;
    }
    return print::defaultDestination();
}

void EnviarSpoolRaw(const QString& nomeImpressora, const QString& dados) {
    const QString destino = EscolherDestinoSpool(nomeImpressora);
    // With no match and no default destination, the data is dropped silently.
    if (destino.isEmpty()) return;
    print::printRaw(destino, QStringLiteral("Spooler Document Name"), dados.toUtf8());
}

}  // namespace labels
