#pragma once
// Message dialogs of the supply label screen, in the kinds the screen uses (information, warning,
// error, confirmation with Yes and No).
// Thread contract: user-interface thread only; a worker reaches them through app::Thread::synchronize.
#include "platform/core/exceptions.h"

#include <QMessageBox>
#include <QString>
#include <exception>

class QWidget;

namespace supply {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// Shows the message modally and returns the button pressed (Ok, or Yes/No for a confirmation).
QMessageBox::StandardButton MessageDlg(const QString& texto, TMsgDlgType tipo, QWidget* parent);

// The text of an exception as the user sees it.
using rtl::mensagemDe;

}  // namespace supply
