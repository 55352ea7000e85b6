#pragma once
// Test helpers: drive modal dialogs and widgets with real events, and temporary folders for
// database files. Namespace ztest (GoogleTest owns ::testing).
//
//   auto box = ztest::answerMessageBox(QMessageBox::Yes);  // arm before the step that opens it
//   ztest::click(form, "b_executa");                       // opens the box; it is answered
//   EXPECT_EQ(box->text, "Confirma?");
//
// Thread contract: main thread only.

#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>

namespace ztest {

// Runs fn with the next modal widget that becomes active (not the one active when armed), from the
// event loop of that widget. Gives up after timeoutMs, recording a test failure.
void whenModalShown(std::function<void(QWidget*)> fn, int timeoutMs = 10000);

// Drops the arms still waiting for a modal (the test main does it after every test, so that an
// answer never reaches the next test). Returns how many there were.
int cancelArmed();

// What a message box answered by answerMessageBox() showed.
struct SeenMessage {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Arms an answer for the next modal dialog, which must be a QMessageBox: clicks its `button` with
// the mouse. The result is filled in once the box has been shown.
std::shared_ptr<SeenMessage> answerMessageBox(QMessageBox::StandardButton button, int timeoutMs = 10000);

// The descendant of root (or root itself) with this object name; records a failure and returns null
// when there is none.
QWidget* find(QWidget* root, const QString& objectName);
template <class T>
T* find(QWidget* root, const QString& objectName) {
    return qobject_cast<T*>(find(root, objectName));
}

// Real input events on a widget found by name. Each returns false (and records a failure) when
// the widget is missing.
bool click(QWidget* root, const QString& objectName);  // left click in the middle
bool keyClick(QWidget* root, const QString& objectName, Qt::Key key,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier);               // focuses, then the key
bool typeText(QWidget* root, const QString& objectName, const QString& text);  // focuses, selects all, types

// Processes events until pred holds or timeoutMs passes; returns pred().
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 10000);

// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

}  // namespace ztest
