/*
 * Shows the screen's modal message box, choosing the icon, the title and the buttons from the
 * message kind, and returns the button the user pressed.
 */
#include "features/supply_labels/mensagens.h"

#include "platform/core/exceptions.h"
#include "ui/framework/idioma.h"

#include <QWidget>

namespace supply {

QMessageBox::StandardButton MessageDlg(const QString& texto, TMsgDlgType tipo, QWidget* parent) {
    // The parent is used only while visible; a null or hidden parent gives a top-level box.
    QMessageBox box(parent && parent->isVisible() ? parent : nullptr);
    switch (tipo) {
    case mtWarning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(ui::Titulo(ui::TituloDialogo::Aviso));
        break;
    case mtError:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(ui::Titulo(ui::TituloDialogo::Erro));
        break;
    case mtInformation:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(ui::Titulo(ui::TituloDialogo::Informacao));
        break;
    case mtConfirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(ui::Titulo(ui::TituloDialogo::Confirmacao));
        break;
    }
    box.setText(texto);
    // Only a confirmation offers Yes and No; every other kind has a single Ok.
    if (tipo == mtConfirmation) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // exec returns the pressed standard button's value, which the cast restores to the enum.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace supply
