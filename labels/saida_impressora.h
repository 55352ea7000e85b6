#pragma once
// Printer output channels with no user interface: the port writer and the raw spooler writer.
// Port designations: "GENERIC" (any case) feeds the first spooler destination whose name contains
// "GENERIC"; "cups:QUEUE" a spooler queue by name; "tcp://HOST:PORT" or "HOST:PORT" a network
// printer; "TSPRN" is the current printer as a text printer; anything else is a path or a DOS device
// name mapped through the settings ([ports]). Labels leave through the calling thread's print run
// (labels/saida_execucao.h).
//
// Thread contract: free functions, callable from any thread.

#include "platform/print/port.h"

#include <QByteArray>
#include <QString>

namespace labels {

// Opens a port for writing: a DOS device name through the settings' map (a device is never
// created), any other designation as a file path (created or truncated).
bool AbrirPorta(print::PortWriter& writer, const QString& porta);

// Sends `texto` and CR LF (UTF-8) to the port (to a spooler queue: the text alone). A blank text does
// nothing. A port that cannot be opened or written raises "Problemas ao abrir conexão com a porta
// <porta> da impressora !" (a write failure adds its cause on a second line); a printer or spooler
// that refuses the label raises its own message (EFalhaSaida); a cancelled run, rtl::EAbort.
void EnviarPortaImpressora(const QString& texto, const QString& porta);
// The bytes EnviarPortaImpressora sends for `texto` to `porta` (empty for a blank text).
QByteArray BytesPortaImpressora(const QString& texto, const QString& porta);

// One raw document "Spooler Document Name" holding `dados` in UTF-8, on the first destination whose
// upper-case name contains the upper-case `nomeImpressora`, else on the default destination.
// Never reports failure.
void EnviarSpoolRaw(const QString& nomeImpressora, const QString& dados);

// The destination EnviarSpoolRaw would choose ("" when none).
QString EscolherDestinoSpool(const QString& nomeImpressora);

// The ANSI code page of the settings, and text to and from it.
QString CodePageAnsi();
QByteArray ParaAnsi(const QString& texto);
QString DeAnsi(const QByteArray& bytes);

}  // namespace labels
