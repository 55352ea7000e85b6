#pragma once
// The application-wide exception handler and its dialog: the raw failure text is translated by
// the database into a message for the user, shown modally, and kept for the copy to support.
// Failures of the online accounting check go to the accounting inconsistency list instead.
// Thread contract: main thread only.

#include "platform/core/exceptions.h"

#include <QDialog>
#include <QString>
#include <exception>

class QLabel;
class QAction;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace ui {

class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);
    ~TF_Erro() override;

    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Copiarinformaestcnicas1 = nullptr;
    QAction* Fechar1 = nullptr;

    // The handler installed in the application object. Never throws.
    void Translate(const std::exception& e);

    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

    // The text the copy puts on the clipboard.
    QString textoCopia() const;
    const QString& mensagemTecnica() const { return sMensagemTecnica; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void caminhoContabil();
    QString traduzir(const QString& raw) const;
    // The memo's text as its lines give it: every line followed by a line break.
    QString textoMemo() const;

    QString sMensagemTecnica;
};

// Raw text of a failure: the runtime's message for its own exceptions, what() otherwise.
using rtl::mensagemDe;

}  // namespace ui
