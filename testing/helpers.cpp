/*
 * Drives Qt widgets in tests with real mouse and key events and answers modal dialogs.
 * whenModalShown arms a zero-interval timer parented to qApp and tagged by object name; it checks
 * the active modal widget from whatever event loop is running, including a dialog's nested one,
 * and acts once a new visible modal appears or the timeout passes. answerMessageBox builds on it
 * and records what the box showed, and cancelArmed finds pending timers by the shared tag. find,
 * click, keyClick and typeText each report a missing widget as a test failure.
 */
#include "testing/helpers.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace ztest {

namespace {
const QString kArmedTimer = QStringLiteral("ztest-armed-modal");
}

int cancelArmed() {
    int n = 0;
    // Only direct children of qApp carrying the tag are taken, which is where whenModalShown
    // parents its timers.
    for (QTimer* t : qApp->findChildren<QTimer*>(kArmedTimer, Qt::FindDirectChildrenOnly)) {
        delete t;
        ++n;
    }
    return n;
}

void whenModalShown(std::function<void(QWidget*)> fn, int timeoutMs) {
    auto* timer = new QTimer(qApp);
    timer->setObjectName(kArmedTimer);
    timer->setInterval(0);
    // Held through a QPointer so the modal already open when armed is skipped, and a deleted one
    // reads as null instead of dangling.
    QPointer<QWidget> armedOn = QApplication::activeModalWidget();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The timer owns this connection, so deleting the timer drops fn and its captures; deleteLater
    // is used because the timer is emitting the signal being handled.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, armedOn, clock, timeoutMs, fn = std::move(fn)] {
        QWidget* w = QApplication::activeModalWidget();
        // With interval 0 this check runs on every pass of the event loop until a match or the
        // timeout.
        if (w && w->isVisible() && w != armedOn.data()) {
            timer->stop();
            timer->deleteLater();
            fn(w);
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog was shown within " << timeoutMs << " ms";
        }
    });
    timer->start();
}

std::shared_ptr<SeenMessage> answerMessageBox(QMessageBox::StandardButton button, int timeoutMs) {
    auto seen = std::make_shared<SeenMessage>();
    whenModalShown(
        [seen, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) {
                ADD_FAILURE() << "the modal dialog " << w->metaObject()->className()
                              << " is not a message box";
                return;
            }
            seen->shown = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
            QAbstractButton* b = box->button(button);
            if (!b) {
                ADD_FAILURE() << "the message box \"" << box->text().toStdString() << "\" has no such button";
                // The box is rejected so its exec returns and the test does not hang on a dialog
                // it cannot answer.
                box->reject();
                return;
            }
            // A real click on the button's centre lets the box's own handling record the answer
            // and close it.
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        },
        timeoutMs);
    return seen;
}

QWidget* find(QWidget* root, const QString& objectName) {
    if (!root) {
        ADD_FAILURE() << "no root widget to look for " << objectName.toStdString();
        return nullptr;
    }
    // The root is tested first because findChild searches only descendants.
    if (root->objectName() == objectName)
        return root;
    QWidget* w = root->findChild<QWidget*>(objectName);
    if (!w)
        ADD_FAILURE() << "no widget named " << objectName.toStdString();
    return w;
}

bool click(QWidget* root, const QString& objectName) {
    QWidget* w = find(root, objectName);
    if (!w)
        return false;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

namespace {
QWidget* focused(QWidget* root, const QString& objectName) {
    QWidget* w = find(root, objectName);
    if (!w)
        return nullptr;
    // The window is activated first because focus set in an inactive window takes effect only once
    // it becomes active.
    w->window()->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
    return w;
}
}  // namespace

bool keyClick(QWidget* root, const QString& objectName, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* w = focused(root, objectName);
    if (!w)
        return false;
    QTest::keyClick(w, key, modifiers);
    return true;
}

bool typeText(QWidget* root, const QString& objectName, const QString& text) {
    QWidget* w = focused(root, objectName);
    if (!w)
        return false;
    // Ctrl+A selects the current contents so typed text replaces them; for empty text, Delete
    // clears the selection.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(w, Qt::Key_Delete);
    else
        QTest::keyClicks(w, text);
    return true;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
    return QTest::qWaitFor(pred, timeoutMs);
}

TempDir::TempDir() {
    // An invalid folder is recorded as a failure, but the object is still built.
    EXPECT_TRUE(dir_.isValid()) << "no temporary folder";
}

}  // namespace ztest
