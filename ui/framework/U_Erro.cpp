/*
 * TF_Erro is the frameless modal box that shows a failure to the user. Translate takes the raw
 * text of an exception. When that text contains "CTB_ONLINE", it runs caminhoContabil and shows no
 * box. Otherwise it keeps the raw text as the technical message, asks the database for the user's
 * wording (traduzir), puts that wording in Memo1 and runs exec. The OK button, Fechar1 and Enter
 * in the memo each end exec with Accepted. The memo's own menu copies the shown text and the
 * technical text together to the clipboard. Every database step is caught, so nothing leaves
 * Translate.
 */
#include "ui/framework/U_Erro.h"

#include "platform/core/exceptions.h"
#include "platform/db/db.h"
#include "ui/framework/C_Form5.h"
#include "ui/framework/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/app/application.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>

namespace ui {

namespace {

// Used both for the memo's text and for the OK caption.
const QColor kNavy(0, 0, 128);

// The text as a memo's lines hold it: CR LF, CR and LF all break lines; a final break adds no line.
QString comoLinhasDeMemo(QString s) {
    // CR LF is replaced before a lone CR, so "a\r\nb\r" becomes "a\nb\n" and then "a\nb", not two
    // breaks per CR LF. Only one final break is chopped, so "a\n\n" keeps an empty last line.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (s.endsWith(QLatin1Char('\n'))) {
        s.chop(1);
    }
    return s;
}

// Runs one anonymous block on a query of its own.
void executarBloco(const QString& block) {
    // Each block gets a new query on "Data_Base", released on return. Failures propagate to the
    // caller.
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql({block});
    q.execSQL();
}

// A white pixmap with a 44-pixel gradient band from light blue to white at the top, and a
// one-pixel border. The size is shrunk by one so the pen's right and bottom edges land inside the
// pixmap.
QPixmap fundo(const QSize& size) {
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    QLinearGradient band(0, 0, 0, 44);
    band.setColorAt(0, QColor(220, 230, 245));
    band.setColorAt(1, Qt::white);
    p.fillRect(QRect(0, 0, size.width(), 44), band);
    p.setPen(QColor(180, 190, 210));
    p.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    return pm;
}

}  // namespace

TF_Erro::TF_Erro(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(479, 208);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    // Image1 covers the whole dialog and is created first, so the later siblings are stacked above
    // it.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 479, 208);
    Image1->setPixmap(fundo(QSize(479, 208)));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(200, 6, 32, 32);
    Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(16, 46, 447, 116);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    QPalette memoPal = Memo1->palette();
    memoPal.setColor(QPalette::Text, kNavy);
    memoPal.setColor(QPalette::Base, Qt::white);
    Memo1->setPalette(memoPal);
    // Replaces the editor's standard menu with PopupMenu1 through the customContextMenuRequested
    // connection below.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("&OK"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);  // a speed button: the message box keeps the focus
    SpeedButton1->setGeometry(199, 170, 80, 28);
    QFont bold = SpeedButton1->font();
    bold.setBold(true);
    SpeedButton1->setFont(bold);
    QPalette btnPal = SpeedButton1->palette();
    btnPal.setColor(QPalette::ButtonText, kNavy);
    SpeedButton1->setPalette(btnPal);

    PopupMenu1 = new QMenu(Memo1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = new QAction(QStringLiteral("Copiar informações técnicas"), Memo1);
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Fechar1 = new QAction(QStringLiteral("Fechar"), Memo1);
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    // Both the main Return key and the keypad Enter close the box. The shortcut applies only
    // inside Memo1, which holds the actions.
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    Fechar1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    PopupMenu1->addAction(Copiarinformaestcnicas1);
    PopupMenu1->addAction(Fechar1);
    Memo1->addAction(Copiarinformaestcnicas1);
    Memo1->addAction(Fechar1);  // Enter closes while the message box has the focus
    Memo1->installEventFilter(this);

    // The button and Fechar1 share SpeedButton1Click. All three handlers run through the event
    // guard.
    app::connectGuarded(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    app::connectGuarded(Fechar1, &QAction::triggered, this, [this] { SpeedButton1Click(); });
    app::connectGuarded(Copiarinformaestcnicas1, &QAction::triggered, this, [this] { Copiarinformaestcnicas1Click(); });
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(pos)); });
}

TF_Erro::~TF_Erro() = default;

bool TF_Erro::eventFilter(QObject* watched, QEvent* event) {
    // The text box takes Enter before the menu's shortcut sees it: hand it to Fechar1.
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Fechar1->trigger();
            // Consumed here so the read-only editor never sees the key. Other keys, such as
            // selection and copy, pass on to the editor.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Erro::SpeedButton1Click() {
    // Ends the exec started in Translate.
    done(QDialog::Accepted);
}

QString TF_Erro::textoMemo() const {
    const QString t = Memo1->toPlainText();
    // Empty text stays empty. "a\nb" becomes "a\nb\n".
    return t.isEmpty() ? t : t + QLatin1Char('\n');
}

// Each entry is followed by a line break. For a memo of "Erro", the result is
// "H1\nErro\n\n\nH2\nraw\n", where H1 and H2 are the two headers.
QString TF_Erro::textoCopia() const {
    const QStringList entries = {
        QStringLiteral("****** Mensagem Exibida ******"),
        textoMemo(),
        QString(),
        QStringLiteral("****** Mensagem Técnica ******"),
        sMensagemTecnica,
    };
    QString text;
    for (const QString& e : entries) {
        text += e + QLatin1Char('\n');
    }
    return text;
}

void TF_Erro::Copiarinformaestcnicas1Click() {
    QGuiApplication::clipboard()->setText(textoCopia());
}

// The raw text goes in as bound parameter :1 of a database function, and the function's "mensagem"
// column is returned as the user's text.
QString TF_Erro::traduzir(const QString& raw) const {
    try {
        db::Query q(QStringLiteral("Data_Base"));
        q.sql().append(QStringLiteral("select zepra.pkg_erro.mensagem_erro(:1) mensagem from dual"));
        q.paramByName(QStringLiteral("1")).setAsString(raw);
        q.open();
        return q.fieldByName(QStringLiteral("mensagem")).asString();
    } catch (...) {
        // The handler must not fail in turn (lost connection, failing translation): show the raw text.
        return raw;
    }
}

// grava_inconsistencia runs first, so the list form reads what it wrote. The form opens modally
// only when rows exist. It is released with deleteLater, and a separate block then clears the
// inconsistencies. That clearing runs even when the earlier steps failed.
void TF_Erro::caminhoContabil() {
    try {
        executarBloco(QStringLiteral("BEGIN") +
                      QStringLiteral("  ZEPRA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;") +
                      QStringLiteral("END;"));
        F_ProcessarContabilizacaoInconsistencia = new TF_ProcessarContabilizacaoInconsistencia(nullptr);
        F_ProcessarContabilizacaoInconsistencia->Q_Inconsistencia->close();
        F_ProcessarContabilizacaoInconsistencia->abrirConsulta();
        if (!F_ProcessarContabilizacaoInconsistencia->Q_Inconsistencia->isEmpty()) {
            F_ProcessarContabilizacaoInconsistencia->exec();
        }
    } catch (...) {
        // Swallowed: the clean-up below still runs and the handler never fails in turn.
    }
    // The pointer stays null when the block or the constructor threw before the assignment.
    if (F_ProcessarContabilizacaoInconsistencia) {
        F_ProcessarContabilizacaoInconsistencia->deleteLater();
    }
    try {
        executarBloco(QStringLiteral("BEGIN") +
                      QStringLiteral("  ZEPRA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;") +
                      QStringLiteral("  DELETE ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO;") + QStringLiteral("END;"));
    } catch (...) {
    }
}

void TF_Erro::Translate(const std::exception& e) {
    try {
        const QString raw = mensagemDe(e);
        // The match is case-sensitive. Such failures never reach the message box.
        if (raw.contains(QStringLiteral("CTB_ONLINE"), Qt::CaseSensitive)) {
            caminhoContabil();
            return;
        }
        // Kept raw, before translation, so the clipboard copy carries the original text even when
        // traduzir falls back.
        sMensagemTecnica = raw;
        Memo1->setPlainText(comoLinhasDeMemo(traduzir(raw)));
        centerOnScreen(this);
        Memo1->setFocus();  // Enter (Fechar1) works while the message box has the focus
        exec();
    } catch (...) {
        // Nothing escapes the handler.
    }
}

}  // namespace ui
