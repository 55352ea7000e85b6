#pragma once
// The standard message dialog: one message in large red centred text, optionally with the error
// sound, acknowledged with Ok. Thread contract: main thread only (workers reach it through
// app::Thread::synchronize).

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

namespace ui {

// The "media player" of the dialog: a file name and an enabled state; playing goes to the sound sink.
class TMediaPlayer : public QObject {
    Q_OBJECT
public:
    explicit TMediaPlayer(QObject* parent = nullptr) : QObject(parent) {}
    QString FileName;
    bool Enabled = false;
    void Play();
};

class TF_MensagemPadrao : public QDialog {
    Q_OBJECT
public:
    // Modal results as the buttons give them.
    enum ModalResult { mrOk = 1, mrYes = 6, mrNo = 7 };

    explicit TF_MensagemPadrao(QWidget* parent = nullptr);
    ~TF_MensagemPadrao() override;

    bool DisparaSomErro = false;

    QFrame* pnlMsg = nullptr;
    QLabel* lblMsg = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnSim = nullptr;
    QPushButton* btnNao = nullptr;
    TMediaPlayer* PlayerErro = nullptr;

    // The error sound file: the sound setting of the library.
    static QString arquivoSomErro();

protected:
    void FormShow();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void tocarSomErro();
    bool centred_ = false;
};

// Shows the message (trimmed; inner line breaks kept) with the given font size in points, with the
// error sound when playSound is true, and returns once the operator pressed Ok.
void ExibirMensagemPadrao(const QString& text, int fontSize, bool playSound);

}  // namespace ui
