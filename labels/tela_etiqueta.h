#pragma once
// What a label job shows on its caller's screen: the gauge, the status bar and the weighing panel the
// job names, and the standard message dialog. The screen side implements it with widgets and the
// library installs that implementation when it loads, so that labels/ needs Qt Core only and its
// steps run without a QApplication (a test installs a screen that records what it is asked).
//
// Thread contract: DefinirTelaEtiqueta on the main thread before jobs start; every operation of a
// screen runs on the main thread (the job hands it over and waits).

#include <QString>

class QProgressBar;
class QStatusBar;
class QWidget;

namespace labels {

class TTelaEtiqueta {
public:
    virtual ~TTelaEtiqueta();

    // The status bar gives up its panels and shows one text.
    virtual void IniciarStatus(QStatusBar* barra, const QString& texto) = 0;
    virtual void MostrarStatus(QStatusBar* barra, const QString& texto) = 0;
    // Maximum `maximo`, position 0.
    virtual void IniciarProgresso(QProgressBar* barra, int maximo) = 0;
    virtual void AvancarProgresso(QProgressBar* barra) = 0;
    // Shows the panel at once (painted before the call returns) or hides it.
    virtual void MostrarPainel(QWidget* painel, bool visivel) = 0;
    // The standard message dialog (only Ok); returns once the operator closed it.
    virtual void MostrarMensagem(const QString& texto, int tamanhoFonte, bool somErro) = 0;
};

// The screen label jobs report to; null (the default) shows nothing.
void DefinirTelaEtiqueta(TTelaEtiqueta* tela);
TTelaEtiqueta* TelaEtiqueta();

}  // namespace labels
