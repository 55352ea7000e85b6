/*
 * TF_MensagemPadrao is a fixed-size modal box that shows one message in bold red centred text,
 * with Ok, Sim and Não buttons that end exec with mrOk, mrYes or mrNo. On its first show it
 * centres itself, and on every show it plays the error sound when DisparaSomErro is set. The close
 * box, Esc and window-close requests are all blocked, so only a button ends it.
 * ExibirMensagemPadrao builds one box per call with only Ok visible and waits for it.
 */
#include "ui/framework/U_MensagemPadrao.h"

#include "data/settings.h"
#include "platform/core/sysutils.h"
#include "ui/framework/C_Form5.h"
#include "platform/app/application.h"
#include "ui/framework/sound.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace ui {

// Enabled is not consulted here; tocarSomErro checks the file first.
void TMediaPlayer::Play() {
    soundSink().playFile(FileName);
}

QString TF_MensagemPadrao::arquivoSomErro() {
    return zepra::Settings::instance().errorSoundFile();
}

TF_MensagemPadrao::TF_MensagemPadrao(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_MensagemPadrao"));
    setWindowTitle(QStringLiteral("Mensagem"));
    // Dialog border with a title but no title-bar buttons, above every other window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(710, 295);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    pnlMsg = new QFrame(this);
    pnlMsg->setObjectName(QStringLiteral("pnlMsg"));
    pnlMsg->setFrameShape(QFrame::Panel);
    pnlMsg->setFrameShadow(QFrame::Sunken);
    outer->addWidget(pnlMsg);

    auto* inner = new QVBoxLayout(pnlMsg);
    lblMsg = new QLabel(pnlMsg);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    QFont f(QStringLiteral("Verdana"));
    f.setBold(true);
    lblMsg->setFont(f);
    QPalette pal = lblMsg->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(pal);
    inner->addWidget(lblMsg, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("Ok"), pnlMsg);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Enter presses Ok. Sim and Não never become the default when they take the focus.
    btnOk->setDefault(true);
    btnSim = new QPushButton(QStringLiteral("&Sim"), pnlMsg);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnSim->setAutoDefault(false);
    btnNao = new QPushButton(QStringLiteral("&Não"), pnlMsg);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    btnNao->setAutoDefault(false);
    for (QPushButton* b : {btnOk, btnSim, btnNao}) {
        b->setMinimumSize(90, 30);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    inner->addLayout(buttons);

    app::connectGuarded(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    app::connectGuarded(btnSim, &QPushButton::clicked, this, [this] { done(mrYes); });
    app::connectGuarded(btnNao, &QPushButton::clicked, this, [this] { done(mrNo); });

    PlayerErro = new TMediaPlayer(this);
    PlayerErro->setObjectName(QStringLiteral("PlayerErro"));
    // The setting is read once per dialog, so a later change affects only dialogs built
    // afterwards.
    PlayerErro->FileName = arquivoSomErro();
}

TF_MensagemPadrao::~TF_MensagemPadrao() = default;

void TF_MensagemPadrao::tocarSomErro() {
    try {
        // This is rechecked at every show: a missing file, a directory or an empty name makes
        // isFile false, and the box beeps instead.
        PlayerErro->Enabled = QFileInfo(PlayerErro->FileName).isFile();
        if (PlayerErro->Enabled) {
            PlayerErro->Play();
        } else {
            soundSink().beep();
        }
    } catch (...) {
        // A failing player leaves the dialog silent.
    }
}

void TF_MensagemPadrao::FormShow() {
    if (DisparaSomErro) {
        tocarSomErro();
    }
    // Handles pending events before showEvent returns.
    QCoreApplication::processEvents();
}

void TF_MensagemPadrao::showEvent(QShowEvent* event) {
    // Only the first show centres the box; later shows keep wherever it was.
    if (!centred_) {
        centred_ = true;
        centerOnScreen(this);
    }
    QDialog::showEvent(event);
    // FormShow runs after the base show, through app::guarded, so a failure there does not escape
    // the event handler.
    app::guarded([this] { FormShow(); });
}

void TF_MensagemPadrao::closeEvent(QCloseEvent* event) {
    // Only the buttons close the dialog (done() hides it without a close event).
    event->ignore();
}

// Left empty, so Esc and any other reject keep the box open.
void TF_MensagemPadrao::reject() {
    // Esc does not close the dialog.
}

namespace {

// Line breaks as the label shows them: CR LF and a lone CR become one LF.
QString normalizeLineBreaks(QString s) {
    // CR LF is replaced first so that it becomes one break, not two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

}  // namespace

void ExibirMensagemPadrao(const QString& text, int fontSize, bool playSound) {
    // Released once pending events are handled, whatever happens below.
    std::unique_ptr<TF_MensagemPadrao, void (*)(TF_MensagemPadrao*)> f(
        new TF_MensagemPadrao(nullptr), [](TF_MensagemPadrao* d) { d->deleteLater(); });
    QFont font = f->lblMsg->font();
    // A size of 0 or below keeps the label's constructor font, bold Verdana at its default size.
    if (fontSize > 0) {
        font.setPointSize(fontSize);
    }
    f->lblMsg->setFont(font);
    // The text is trimmed before normalising, so breaks at either end go and inner breaks stay.
    f->lblMsg->setText(normalizeLineBreaks(rtl::Trim(text)));
    f->DisparaSomErro = playSound;
    // With Sim and Não hidden, Ok is the only way out, and exec returns mrOk.
    f->btnSim->setVisible(false);
    f->btnNao->setVisible(false);
    f->btnOk->setVisible(true);
    f->exec();
}

}  // namespace ui
