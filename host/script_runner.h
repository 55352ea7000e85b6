#pragma once
// Runs a host script: one step a line, acting on the open screen and its dialogs through widgets
// found by object name in the active window, with real key and mouse events.
//
//   set NAME TEXT      replace the text of an edit, spin box or editable combo, as typed (a date
//                      edit section by section: "27/02/2026" types 27, 02 and 2026)
//   check NAME         tick a check box (a real click, only when it is not ticked)
//   uncheck NAME       untick a check box
//   click NAME         click a button (or any widget) in its centre
//   key NAME KEY       focus NAME, then press KEY (Tab, Return, Escape, F3, a letter...)
//   answer BUTTON      Yes, No or OK: the answer for the next message box that opens
//   select NAME TEXT   the row of a combo or grid whose shown text is TEXT
//   wait-idle          until no worker of the screen runs and no event is pending
//   expect NAME TEXT   the text the widget shows equals TEXT (a status bar: its shown panels joined
//                      by " | "; a button box: its buttons' captions from left to right joined by
//                      " | ", as qt_msgbox_buttonbox "&Sim | &Não")
//   grab FILE          save what the screen shows of the open windows as a PNG (the active window
//                      alone where the platform cannot read its screen, as offscreen)
//   quit               close the screen as Esc would and end normally
//
// '#' starts a comment. A failing step stops the run with its line number and reason.
// A TEXT written between double quotes is taken as it stands between them, blanks at its ends
// included, with \r, \n, \t, \" and \\ standing for a carriage return, a line feed, a tab, a
// double quote and a backslash (messages whose lines end in a carriage return, or that end in a blank).
//
// Thread contract: main (GUI) thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <vector>

class QWidget;
class QMessageBox;

namespace host {

struct ScriptStep {
    int line = 0;
    QString verb;
    QString name;
    QString text;
};

// Parses a script; raises std::runtime_error("LINE: reason") on a malformed line.
std::vector<ScriptStep> parseScript(const QString& text);

class ScriptRunner : public QObject {
    Q_OBJECT
public:
    explicit ScriptRunner(std::vector<ScriptStep> steps, QObject* parent = nullptr);
    ~ScriptRunner() override;

    // Starts running from the event loop; the steps go on inside modal loops the screen opens.
    void start();

    bool finished() const { return finished_; }
    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }  // "script:LINE: reason"
    bool quitRequested() const { return quit_; }

    // How long a step waits for its widget (or wait-idle for the screen) before it fails.
    int timeoutMs = 15000;

signals:
    void done();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleNext(int delayMs);
    void runStep();
    // Returns true when the step completed; false when it must be retried later (widget not there yet).
    bool tryStep(const ScriptStep& step);
    void fail(const ScriptStep& step, const QString& reason);
    void finish();
    QWidget* activeRoot() const;
    // NAME in the active window; while no modal dialog is open, also in the other visible windows.
    QWidget* findWidget(const QString& name) const;
    // Makes the top window active again after a window closed and left none active.
    void reactivate();
    static QString shownText(QWidget* w);
    void answerMessageBox(QMessageBox* box, const QString& answer);

    std::vector<ScriptStep> steps_;
    std::size_t next_ = 0;
    qint64 stepStarted_ = 0;
    bool finished_ = false;
    bool quit_ = false;
    bool running_ = false;
    QString error_;
    QString armedAnswer_;
    bool idleSeen_ = false;  // wait-idle found the screen idle on its last look
};

}  // namespace host
