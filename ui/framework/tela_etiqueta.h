#pragma once
// The screen of label jobs on widgets: the caller's gauge, status bar and weighing panel, and the
// standard message dialog.
// Thread contract: main thread only.

#include "labels/tela_etiqueta.h"

namespace ui {

class TTelaEtiquetaWidgets : public labels::TTelaEtiqueta {
public:
    void IniciarStatus(QStatusBar* barra, const QString& texto) override;
    void MostrarStatus(QStatusBar* barra, const QString& texto) override;
    void IniciarProgresso(QProgressBar* barra, int maximo) override;
    void AvancarProgresso(QProgressBar* barra) override;
    void MostrarPainel(QWidget* painel, bool visivel) override;
    void MostrarMensagem(const QString& texto, int tamanhoFonte, bool somErro) override;
};

// Makes the widget screen the one label jobs report to (again and again: the same object). The
// library does it when it loads.
void InstalarTelaEtiqueta();

}  // namespace ui
