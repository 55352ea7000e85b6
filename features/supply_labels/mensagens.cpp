#include "features/supply_labels/mensagens.h"

#include "platform/core/exceptions.h"

#include <QWidget>

namespace supply {

QMessageBox::StandardButton MessageDlg(const QString& texto, TMsgDlgType tipo, QWidget* parent) {
    QMessageBox box(parent && parent->isVisible() ? parent : nullptr);
    switch (tipo) {
    case mtWarning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Warning"));
        break;
    case mtError:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Error"));
        break;
    case mtInformation:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Information"));
        break;
    case mtConfirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Confirm"));
        break;
    }
    box.setText(texto);
    if (tipo == mtConfirmation) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace supply
