#pragma once
// The print spooler (CUPS): destinations, raw documents and spool-file jobs. Error codes are CUPS'
// own (cupsLastError, an IPP status) or, for file steps, errno. The server is CUPS' usual choice
// (CUPS_SERVER, client.conf, the local scheduler).
// Thread contract: free functions and SpoolJob may be used from any thread; a SpoolJob belongs to one.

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

}  // namespace print
