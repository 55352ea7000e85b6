/*
 * Implements the labels screen on Qt widgets. Status and progress calls act directly on the bar
 * the caller passes, panels are shown or hidden with an immediate repaint, and messages go to
 * ExibirMensagemPadrao. InstalarTelaEtiqueta registers one function-local static instance, so
 * repeated calls register the same object.
 */
#include "ui/framework/tela_etiqueta.h"

#include "ui/framework/U_MensagemPadrao.h"

#include <QProgressBar>
#include <QSizeGrip>
#include <QStatusBar>
#include <QWidget>

namespace ui {

void TTelaEtiquetaWidgets::IniciarStatus(QStatusBar* barra, const QString& texto) {
    // The panels leave the bar (their owner keeps them); the bar then shows one text.
    for (QWidget* painel : barra->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The size grip stays on the bar; only the other direct children are removed, which hides
        // them without deleting them.
        if (qobject_cast<QSizeGrip*>(painel)) continue;
        barra->removeWidget(painel);
    }
    barra->showMessage(texto);
}

void TTelaEtiquetaWidgets::MostrarStatus(QStatusBar* barra, const QString& texto) { barra->showMessage(texto); }

void TTelaEtiquetaWidgets::IniciarProgresso(QProgressBar* barra, int maximo) {
    barra->setMaximum(maximo);
    barra->setValue(0);
}

void TTelaEtiquetaWidgets::AvancarProgresso(QProgressBar* barra) { barra->setValue(barra->value() + 1); }

void TTelaEtiquetaWidgets::MostrarPainel(QWidget* painel, bool visivel) {
    painel->setVisible(visivel);
    // repaint paints at once instead of waiting for the event loop, so the panel shows even while
    // the caller keeps the thread busy.
    if (visivel) painel->repaint();
}

void TTelaEtiquetaWidgets::MostrarMensagem(const QString& texto, int tamanhoFonte, bool somErro) {
    ExibirMensagemPadrao(texto, tamanhoFonte, somErro);
}

void InstalarTelaEtiqueta() {
    static TTelaEtiquetaWidgets tela;
    labels::DefinirTelaEtiqueta(&tela);
}

}  // namespace ui
