#pragma once
// The session's language on the screens: Qt's own texts (the standard buttons of message boxes, the
// print dialog, the calendar of date edits) follow it through Qt's translations, and the message
// dialogs' titles come from here. Languages as the session numbers them: 1 Portuguese (Brazil),
// 2 Spanish, 3 English (Qt's own texts; no translation).
//
// Thread contract: main thread only.

#include <QLocale>
#include <QString>

namespace ui {

// Installs Qt's translation for the language (replacing the one installed before; 3 and unknown
// numbers remove it) and makes it the language of the dialogs. Returns false when Qt's translation
// for it is not installed (Debian package qt6-translations-l10n): Qt's texts then stay in English.
bool SelecionarIdioma(int idioma);
// Removes the translation installed by SelecionarIdioma (the library does it before it unloads).
void LiberarIdioma();

int IdiomaAtivo();       // 1 until SelecionarIdioma chose another
QLocale LocaleDoIdioma();  // month and day names of the calendars, for instance

// Titles of the message dialogs, by kind.
enum class TituloDialogo { Aviso, Erro, Informacao, Confirmacao };
QString Titulo(TituloDialogo tipo);

}  // namespace ui
