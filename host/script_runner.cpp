#include "host/script_runner.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QWindow>
#include <algorithm>
#include <stdexcept>

namespace host {

namespace {

const QStringList kVerbs = {"set",    "check",     "uncheck", "click", "key", "answer",
                            "select", "wait-idle", "expect",  "grab",  "quit"};

// Verbs and how many words they take before the free text: set/select/expect NAME TEXT, key NAME KEY,
// click/check/uncheck NAME, answer BUTTON, wait-idle and quit nothing.
int nameWords(const QString& verb) {
    if (verb == "wait-idle" || verb == "quit") return 0;
    if (verb == "answer" || verb == "grab") return 0;
    return 1;
}

bool takesText(const QString& verb) {
    return verb == "set" || verb == "select" || verb == "expect" || verb == "key" || verb == "answer" ||
           verb == "grab";
}

// The inside of a text written between double quotes, its escapes replaced.
QString unquote(const QString& quoted, int line) {
    QString out;
    for (qsizetype i = 1; i + 1 < quoted.size(); ++i) {
        const QChar c = quoted.at(i);
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        const QChar e = i + 2 < quoted.size() ? quoted.at(++i) : QChar();
        if (e == QLatin1Char('r')) out += QLatin1Char('\r');
        else if (e == QLatin1Char('n')) out += QLatin1Char('\n');
        else if (e == QLatin1Char('t')) out += QLatin1Char('\t');
        else if (e == QLatin1Char('"') || e == QLatin1Char('\\')) out += e;
        else throw std::runtime_error(QStringLiteral("%1: unknown escape in a quoted text").arg(line).toStdString());
    }
    return out;
}

// Keys by the names a script uses; anything else goes through QKeySequence ("F3", "Ctrl+A").
bool parseKey(const QString& text, Qt::Key& key, Qt::KeyboardModifiers& mods, QChar& character) {
    static const QHash<QString, Qt::Key> names = {
        {"return", Qt::Key_Return}, {"enter", Qt::Key_Return}, {"tab", Qt::Key_Tab},
        {"escape", Qt::Key_Escape}, {"esc", Qt::Key_Escape},   {"space", Qt::Key_Space},
        {"backspace", Qt::Key_Backspace}, {"delete", Qt::Key_Delete}, {"up", Qt::Key_Up},
        {"down", Qt::Key_Down},     {"left", Qt::Key_Left},    {"right", Qt::Key_Right},
        {"home", Qt::Key_Home},     {"end", Qt::Key_End},      {"pageup", Qt::Key_PageUp},
        {"pagedown", Qt::Key_PageDown}};
    mods = Qt::NoModifier;
    character = QChar();
    const auto it = names.find(text.toLower());
    if (it != names.end()) {
        key = it.value();
        return true;
    }
    if (text.size() == 1) {
        character = text.at(0);
        return true;
    }
    const QKeySequence seq(text);
    if (seq.isEmpty() || seq[0].key() == Qt::Key_unknown) return false;
    key = seq[0].key();
    mods = seq[0].keyboardModifiers();
    return true;
}

// Types text as a keyboard does, character by character. QTest maps ASCII only (it asserts on
// anything else): other characters go as a key press carrying their text, with the key code a
// Latin-1 keyboard gives them (Qt's key codes are the upper-case Latin-1 codes), Key_unknown beyond.
void typeText(QWidget* target, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            QTest::keyClick(target, c.toLatin1());
            continue;
        }
        QString character(c);
        if (c.isHighSurrogate() && i + 1 < text.size()) character += text.at(++i);
        const char16_t upper = c.toUpper().unicode();
        const Qt::Key key = upper <= 0xff ? Qt::Key(upper) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, target, key, character, Qt::NoModifier);
    }
}

// Where a user clicks a widget: the check box or radio button's own click area (indicator and label),
// the centre for everything else.
QPoint clickPoint(QWidget* w) {
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        return box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box).center();
    }
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        return radio->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, radio).center();
    }
    return w->rect().center();
}

}  // namespace

std::vector<ScriptStep> parseScript(const QString& text) {
    std::vector<ScriptStep> steps;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) continue;

        ScriptStep step;
        step.line = i + 1;
        // Words are split on the first blanks only: the text keeps its inner blanks as written.
        QString rest = trimmed;
        auto takeWord = [&rest]() {
            const int sp = rest.indexOf(QLatin1Char(' '));
            QString w = sp < 0 ? rest : rest.left(sp);
            rest = sp < 0 ? QString() : rest.mid(sp + 1).trimmed();
            return w;
        };
        step.verb = takeWord().toLower();
        if (!kVerbs.contains(step.verb)) {
            throw std::runtime_error(QStringLiteral("%1: unknown step '%2'").arg(step.line).arg(step.verb).toStdString());
        }
        if (nameWords(step.verb) == 1) {
            step.name = takeWord();
            if (step.name.isEmpty()) {
                throw std::runtime_error(QStringLiteral("%1: '%2' needs a widget name").arg(step.line).arg(step.verb).toStdString());
            }
        }
        if (takesText(step.verb)) {
            // The text is the rest of the line as written (after the name), blanks inside kept.
            step.text = rest;
            if (rest.size() >= 2 && rest.startsWith(QLatin1Char('"')) && rest.endsWith(QLatin1Char('"'))) {
                step.text = unquote(rest, step.line);
            }
            if ((step.verb == "key" || step.verb == "answer" || step.verb == "grab") && step.text.isEmpty()) {
                throw std::runtime_error(QStringLiteral("%1: '%2' needs a value").arg(step.line).arg(step.verb).toStdString());
            }
        } else if (!rest.isEmpty()) {
            throw std::runtime_error(QStringLiteral("%1: unexpected text after '%2'").arg(step.line).arg(step.verb).toStdString());
        }
        if (step.verb == "answer") {
            const QString a = step.text.toLower();
            if (a != "yes" && a != "no" && a != "ok") {
                throw std::runtime_error(QStringLiteral("%1: answer takes Yes, No or OK").arg(step.line).toStdString());
            }
        }
        steps.push_back(step);
    }
    return steps;
}

ScriptRunner::ScriptRunner(std::vector<ScriptStep> steps, QObject* parent)
    : QObject(parent), steps_(std::move(steps)) {
    qApp->installEventFilter(this);
}

ScriptRunner::~ScriptRunner() {
    qApp->removeEventFilter(this);
}

void ScriptRunner::start() {
    scheduleNext(50);
}

void ScriptRunner::scheduleNext(int delayMs) {
    // A fresh single-shot timer per step: steps keep running inside the modal loops that an earlier
    // step opened (a click that shows a dialog returns only when the dialog closes).
    QTimer::singleShot(delayMs, this, &ScriptRunner::runStep);
}

void ScriptRunner::runStep() {
    if (finished_) return;
    if (next_ >= steps_.size()) {
        finish();
        return;
    }
    const ScriptStep step = steps_[next_];
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (stepStarted_ == 0) stepStarted_ = now;
    if (!tryStep(step)) {
        if (finished_) return;
        if (now - stepStarted_ > timeoutMs) {
            fail(step, QStringLiteral("timed out waiting for '%1'").arg(step.name.isEmpty() ? step.verb : step.name));
            return;
        }
        scheduleNext(20);
    }
}

void ScriptRunner::fail(const ScriptStep& step, const QString& reason) {
    if (finished_) return;
    error_ = QStringLiteral("script:%1: %2 %3: %4").arg(step.line).arg(step.verb, step.name, reason);
    finish();
}

void ScriptRunner::finish() {
    if (finished_) return;
    finished_ = true;
    emit done();
}

QWidget* ScriptRunner::activeRoot() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    // Offscreen platforms may not activate windows: take the last visible top-level window.
    QWidget* last = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->isWindow() && w->windowType() != Qt::Popup) last = w;
    }
    return last;
}

namespace {

QWidget* findIn(QWidget* root, const QString& name) {
    if (root->objectName() == name) return root;
    const auto matches = root->findChildren<QWidget*>(name);
    for (QWidget* w : matches) {
        if (w->isVisible()) return w;
    }
    return matches.isEmpty() ? nullptr : matches.first();
}

}  // namespace

QWidget* ScriptRunner::findWidget(const QString& name) const {
    QWidget* root = activeRoot();
    if (!root) return nullptr;
    if (QWidget* w = findIn(root, name)) return w;
    // A person reaches the other windows too while no modal dialog blocks them (a screen behind a
    // question it shows without a modal loop).
    if (QApplication::activeModalWidget()) return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == root || !top->isVisible() || top->windowType() == Qt::Popup) continue;
        if (QWidget* w = findIn(top, name)) return w;
    }
    return nullptr;
}

void ScriptRunner::reactivate() {
    // A window manager gives the activation back to the window under the one that closed; the
    // offscreen platform leaves no window active, and then focus changes send no focus events (an
    // edit's exit rule would not run on Tab).
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible()) return;
    if (QWidget* root = activeRoot()) root->activateWindow();
}

QString ScriptRunner::shownText(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return s->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* p = qobject_cast<QProgressBar*>(w)) return QString::number(p->value());
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->toPlainText();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText();
    if (auto* box = qobject_cast<QDialogButtonBox*>(w)) {
        // A button box shows its buttons from left to right (a message box's is qt_msgbox_buttonbox).
        QList<QAbstractButton*> buttons;
        for (QAbstractButton* b : box->buttons()) {
            if (b->isVisible()) buttons << b;
        }
        std::sort(buttons.begin(), buttons.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        QStringList texts;
        for (QAbstractButton* b : buttons) texts << b->text();
        return texts.join(QStringLiteral(" | "));
    }
    if (auto* bar = qobject_cast<QStatusBar*>(w)) {
        // A status bar shows its panels side by side.
        QStringList panels;
        for (QLabel* label : bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!label->isHidden()) panels << label->text();
        }
        if (!bar->currentMessage().isEmpty()) panels << bar->currentMessage();
        return panels.join(QStringLiteral(" | "));
    }
    if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        return v->currentIndex().data(Qt::DisplayRole).toString();
    }
    return w->windowTitle();
}

bool ScriptRunner::tryStep(const ScriptStep& step) {
    auto advance = [this](int delayMs = 10) {
        ++next_;
        stepStarted_ = 0;
        scheduleNext(delayMs);
    };

    if (step.verb == "answer") {
        advance();
        // A message box already waiting takes the answer at once; otherwise the next one that opens.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && !box->property("zepraAnswered").toBool()) {
            answerMessageBox(box, step.text.toLower());
        } else {
            armedAnswer_ = step.text.toLower();
        }
        return true;
    }
    if (step.verb == "wait-idle") {
        // A message box that took its answer and is still open is not idle: the step that opened it
        // goes on once it has closed (a confirmation that starts a run).
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        bool busy = box && box->property("zepraAnswered").toBool();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->property("zepraWorkerRunning").toBool()) busy = true;
        }
        // Idle on two looks in a row, events handled in between: code that resumes when a modal loop
        // ends runs before the second look.
        const bool seen = idleSeen_;
        idleSeen_ = !busy && !seen;
        if (busy || !seen) return false;
        // The next step first: an event handled here may open a modal loop (a message at the end
        // of a run), inside which the steps go on.
        advance();
        QCoreApplication::processEvents();
        return true;
    }
    if (step.verb == "grab") {
        QWidget* root = activeRoot();
        // A window just opened is drawn once it is on the screen: give it a moment.
        if (!root || !root->windowHandle() || !root->windowHandle()->isExposed() ||
            QDateTime::currentMSecsSinceEpoch() - stepStarted_ < 300) {
            return false;
        }
        // What the screen shows: every visible window over the active one's area (a message box over
        // its screen, say). A platform that cannot read its screen gives the active window alone.
        QRect area;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowType() != Qt::ToolTip) area |= w->frameGeometry();
        }
        QPixmap shot;
        if (QScreen* screen = root->screen()) {
            shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        }
        if (shot.isNull()) shot = root->grab();
        if (!shot.save(step.text, "PNG")) {
            fail(step, QStringLiteral("cannot write %1").arg(step.text));
            return true;
        }
        advance();
        return true;
    }
    if (step.verb == "quit") {
        QWidget* root = activeRoot();
        quit_ = true;
        ++next_;
        finish();
        if (root) QTest::keyClick(root, Qt::Key_Escape);
        return true;
    }

    QWidget* w = findWidget(step.name);
    if (!w) return false;  // not there yet: the step waits for it

    if (step.verb == "expect") {
        const QString shown = shownText(w);
        if (shown == step.text) {
            advance();
            return true;
        }
        // Screens update asynchronously: give the text a moment to settle before failing.
        if (QDateTime::currentMSecsSinceEpoch() - stepStarted_ > 2000) {
            fail(step, QStringLiteral("shows \"%1\", expected \"%2\"").arg(shown, step.text));
            return true;
        }
        return false;
    }

    if (!w->isEnabled() && step.verb != "click") {
        return false;  // a disabled control cannot take input yet
    }

    // Everything below may open a modal loop: the next step is scheduled first.
    if (step.verb == "set") {
        advance();
        QWidget* target = w;
        if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) target = c->lineEdit();
        target->setFocus(Qt::OtherFocusReason);
        if (auto* e = qobject_cast<QLineEdit*>(target)) {
            e->selectAll();
        } else if (auto* d = qobject_cast<QDateTimeEdit*>(target)) {
            // A date is typed section by section (day, month, year...), each one selected first as a
            // user clicks it: the edit moves on by itself when a section is full.
            const QStringList parts = step.text.split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}]+")));
            if (parts.size() == d->sectionCount()) {
                for (int i = 0; i < d->sectionCount(); ++i) {
                    d->setSelectedSection(d->sectionAt(i));
                    QTest::keyClicks(d, parts.at(i));
                }
                return true;
            }
            d->setSelectedSection(d->sectionAt(0));
        } else if (auto* s = qobject_cast<QAbstractSpinBox*>(target)) {
            s->selectAll();
        } else if (auto* t = qobject_cast<QPlainTextEdit*>(target)) {
            t->selectAll();
        }
        if (step.text.isEmpty()) {
            QTest::keyClick(target, Qt::Key_Delete);
        } else {
            typeText(target, step.text);
        }
        return true;
    }
    if (step.verb == "check" || step.verb == "uncheck") {
        auto* b = qobject_cast<QAbstractButton*>(w);
        if (!b || !b->isCheckable()) {
            fail(step, QStringLiteral("is not a check box"));
            return true;
        }
        advance();
        if (b->isChecked() != (step.verb == "check")) QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, clickPoint(b));
        return true;
    }
    if (step.verb == "click") {
        advance();
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, clickPoint(w));
        return true;
    }
    if (step.verb == "key") {
        Qt::Key key = Qt::Key_unknown;
        Qt::KeyboardModifiers mods;
        QChar ch;
        if (!parseKey(step.text, key, mods, ch)) {
            fail(step, QStringLiteral("unknown key '%1'").arg(step.text));
            return true;
        }
        advance();
        w->setFocus(Qt::OtherFocusReason);
        if (!ch.isNull()) {
            typeText(w, QString(ch));
        } else {
            QTest::keyClick(w, key, mods);
        }
        return true;
    }
    if (step.verb == "select") {
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            const int row = c->findText(step.text);
            if (row < 0) {
                fail(step, QStringLiteral("has no row \"%1\"").arg(step.text));
                return true;
            }
            advance();
            // Keyboard selection on the closed combo, as a user would: Home, then Down to the row.
            c->setFocus(Qt::OtherFocusReason);
            if (c->currentIndex() != row) {
                QTest::keyClick(c, Qt::Key_Home);
                for (int i = 0; i < row && c->currentIndex() != row; ++i) QTest::keyClick(c, Qt::Key_Down);
            }
            return true;
        }
        if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            QAbstractItemModel* m = v->model();
            if (!m) return false;
            while (m->canFetchMore(QModelIndex())) m->fetchMore(QModelIndex());
            for (int r = 0; r < m->rowCount(); ++r) {
                for (int c = 0; c < m->columnCount(); ++c) {
                    const QModelIndex idx = m->index(r, c);
                    if (m->data(idx, Qt::DisplayRole).toString() != step.text) continue;
                    advance();
                    v->scrollTo(idx);
                    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, v->visualRect(idx).center());
                    return true;
                }
            }
            fail(step, QStringLiteral("has no row showing \"%1\"").arg(step.text));
            return true;
        }
        fail(step, QStringLiteral("is not a combo box or grid"));
        return true;
    }
    fail(step, QStringLiteral("unknown step"));
    return true;
}

bool ScriptRunner::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        QTimer::singleShot(0, this, &ScriptRunner::reactivate);
    }
    if (event->type() == QEvent::Show && !armedAnswer_.isEmpty()) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            // The box takes the answer armed before it opened; it clicks once the box runs its own loop.
            const QString answer = armedAnswer_;
            armedAnswer_.clear();
            box->setProperty("zepraAnswered", true);
            QTimer::singleShot(0, box, [this, box, answer] { answerMessageBox(box, answer); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void ScriptRunner::answerMessageBox(QMessageBox* box, const QString& answer) {
    box->setProperty("zepraAnswered", true);
    QMessageBox::StandardButton which = QMessageBox::Ok;
    if (answer == "yes") which = QMessageBox::Yes;
    if (answer == "no") which = QMessageBox::No;
    QAbstractButton* button = box->button(which);
    if (!button) {
        // A box with one button takes it whatever was armed (OK and Yes both acknowledge).
        const auto buttons = box->buttons();
        if (buttons.size() == 1) button = buttons.first();
    }
    if (!button) {
        error_ = QStringLiteral("script: message box \"%1\" has no %2 button").arg(box->text(), answer);
        finish();
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace host
