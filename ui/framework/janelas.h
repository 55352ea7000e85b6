#pragma once
// Windows that remember the size the user gave them, from one opening to the next and across runs.
// The sizes live in "janelas.ini" beside the library's settings file (~/.config/zepra/ unless
// ZEPRA_SETTINGS names another folder), one section per window's object name; the settings file
// itself holds secrets and stays untouched.
//
// Thread contract: main thread only.

class QWidget;
class QString;

namespace ui {

// Gives `janela` its stored size now (within the screen), centres it on the screen when it is first
// shown and stores its size whenever it is hidden. Its object name is the key: give it one first.
void LembrarTamanho(QWidget* janela);

// The file the sizes are kept in.
QString ArquivoDeJanelas();

}  // namespace ui
