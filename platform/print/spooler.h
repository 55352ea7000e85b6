#pragma once
// The print spooler (CUPS): destinations, raw documents and spool-file jobs. Error codes are CUPS'
// own (cupsLastError, an IPP status) or, for file steps, errno. The server is CUPS' usual choice
// (CUPS_SERVER, client.conf, the local scheduler).
// Thread contract: free functions and SpoolJob may be used from any thread; a SpoolJob belongs to one.

#include "platform/print/io_wait.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace print {

// Installed destinations in the spooler's list order (by name), "queue/instance" for instances.
QStringList destinations();
// The default destination; empty when there is none.
QString defaultDestination();

struct SpoolResult {
    int jobId = 0;  // 0 when no job was created
    int error = 0;  // 0 on success, else cupsLastError() of the failing step
    bool ok() const { return error == 0 && jobId > 0; }
};

// One raw document of `data` on `destination`, named `title`.
SpoolResult printRaw(const QString& destination, const QString& title, const QByteArray& data);

// A job fed from a spool file, in the steps of the original spooler: open the printer, add a job
// (a job id and a fresh spool file path), fill the spool file, schedule the job. Unless scheduled,
// the job is cancelled and the spool file removed when the object goes.
class SpoolJob {
public:
    SpoolJob() = default;
    ~SpoolJob();
    SpoolJob(const SpoolJob&) = delete;
    SpoolJob& operator=(const SpoolJob&) = delete;

    bool open(const QString& destination);     // false: no such destination
    bool addJob(const QString& title);         // job id and spool file path
    // Copies `file` to the spool file, refusing to overwrite it; error() is errno then.
    bool copyToSpool(const QString& file);
    bool schedule();                           // sends the spool file byte for byte as raw
    void close();

    int jobId() const { return jobId_; }
    const QString& spoolFile() const { return spoolFile_; }
    int error() const { return error_; }

private:
    void discard();

    QByteArray destination_;
    QByteArray title_;
    QString spoolFile_;
    int jobId_ = 0;
    int error_ = 0;
    bool opened_ = false;
    bool scheduled_ = false;
    bool copied_ = false;
};

// Where spool files are made: $TMPDIR/ZEPRA/spool (created when missing).
QString spoolDirectory();

// How a job ended, as followJob saw it.
struct JobOutcome {
    enum class State { Completed, Aborted, Canceled, Held, Stopped, NotStarted, Cancelled, Unknown };
    State state = State::Unknown;
    QString reasons;  // job-state-reasons, joined by ", "
    QString message;  // job-printer-state-message
    int error = 0;    // cupsLastError() when the state could not be read
    bool completed() const { return state == State::Completed; }
};

// Follows a job until it is completed, aborted, canceled, held or stopped. A job that has not
// started processing within `startTimeoutMs` ends as NotStarted; one that is processing is waited
// for as long as it takes, unless `cancel` says so (Cancelled). The job is left as it is.
JobOutcome followJob(const QString& queue, int jobId, int startTimeoutMs, const CancelFn& cancel);
// Cancels a job (true when the spooler took the request).
bool cancelJob(const QString& queue, int jobId);

// The spooler side of a print run: the destination looked up once, the labels of the run collected
// in a private spool file (no name in any folder: it cannot be read, replaced or left behind), and
// sent as one raw job when the run asks. After a submit the spool file is empty again, so that a
// run can send more than one job.
class SpoolRun {
public:
    SpoolRun() = default;
    ~SpoolRun();
    SpoolRun(const SpoolRun&) = delete;
    SpoolRun& operator=(const SpoolRun&) = delete;

    // Looks the destination up ("queue" or "queue/instance"; empty: the default destination).
    bool open(const QString& destination);
    bool isOpen() const { return !queue_.isEmpty(); }
    const QString& queue() const { return queueName_; }
    // As the spooler said when the destination was looked up: it takes jobs, it is stopped.
    bool accepting() const { return accepting_; }
    bool stopped() const { return stopped_; }

    // Adds bytes to the job being collected; error() is errno on failure.
    bool append(const QByteArray& bytes);
    qint64 collected() const { return collected_; }
    // Forgets what was collected.
    void discard();
    // Sends what was collected as one raw job named `title`; jobId() names it. On failure the job
    // (when it was made) is cancelled and error() is CUPS' error; what was collected stays.
    bool submit(const QString& title);
    int jobId() const { return jobId_; }
    int error() const { return error_; }

private:
    bool ensureFile();

    QByteArray queue_;
    QString queueName_;
    bool accepting_ = true;
    bool stopped_ = false;
    int fd_ = -1;
    qint64 collected_ = 0;
    int jobId_ = 0;
    int error_ = 0;
};

}  // namespace print
