/*
 * Hands raw print data to CUPS through libcups on the default connection and follows the jobs it
 * makes. printRaw sends a buffer as one job. SpoolJob creates a job first, copies a file into a
 * spool file named after it, and sends that file in schedule. SpoolRun gathers appended bytes in
 * an unlinked temporary file and makes one job of them in submit. Each resolves a "queue/instance"
 * name with splitName and NamedDest and sends CUPS_FORMAT_RAW documents; followJob polls a job
 * until it settles, and failures come back as errno values or IPP status codes.
 */
#include "platform/print/spooler.h"

#include <QDir>
#include <QFile>

#include <cups/cups.h>

#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace print {
namespace {

// "queue/instance" split into the queue and the instance (empty when none).
struct DestName {
    // Bytes before the first slash.
    QByteArray queue;
    // Bytes after the first slash; empty when there is none.
    QByteArray instance;
};

// "labels/wide" gives queue "labels" and instance "wide", and "labels" gives an empty instance. An
// empty destination gives two empty parts, which NamedDest passes as null, asking CUPS for the
// default destination.
DestName splitName(const QString& destination) {
    const QByteArray utf8 = destination.toUtf8();
    const qsizetype slash = utf8.indexOf('/');
    if (slash < 0) return {utf8, {}};
    return {utf8.left(slash), utf8.mid(slash + 1)};
}

// Inverse of splitName: the instance is appended only when it is not empty.
QString fullName(const cups_dest_t& d) {
    QString name = QString::fromUtf8(d.name);
    if (d.instance && *d.instance) name += u'/' + QString::fromUtf8(d.instance);
    return name;
}

// A cups_dest_t that frees itself.
struct NamedDest {
    // Null when CUPS knows no such destination; copying is deleted so the destination is freed
    // exactly once.
    cups_dest_t* dest = nullptr;
    explicit NamedDest(const DestName& n)
        : dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, n.queue.isEmpty() ? nullptr : n.queue.constData(),
                                n.instance.isEmpty() ? nullptr : n.instance.constData())) {}
    ~NamedDest() {
        if (dest) cupsFreeDests(1, dest);
    }
    NamedDest(const NamedDest&) = delete;
    NamedDest& operator=(const NamedDest&) = delete;
};

// Callers read 0 as success, so an OK status here becomes an internal error and a failure path
// never returns 0.
int lastError() {
    const int e = static_cast<int>(cupsLastError());
    return e == 0 ? static_cast<int>(IPP_STATUS_ERROR_INTERNAL) : e;
}

// Sends one raw document to a job created before; 0 or the CUPS error.
int sendDocument(const QByteArray& queue, int jobId, const QByteArray& title, const char* data, qsizetype size) {
    // The final argument 1 marks this as the job's last document, so the job closes when it is
    // finished.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), jobId, title.constData(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        return lastError();
    }
    constexpr qsizetype chunk = 64 * 1024;
    // At most 64 KiB per call: 150 KiB goes as 64, 64 and 22 KiB.
    for (qsizetype off = 0; off < size; off += chunk) {
        const size_t n = static_cast<size_t>(qMin(chunk, size - off));
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, data + off, n) != HTTP_STATUS_CONTINUE) {
            // The document is finished even after a failed write, so the request on the shared
            // connection ends before the error is returned.
            cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData());
            return lastError();
        }
    }
    // Statuses above IPP_STATUS_OK_EVENTS_COMPLETE are errors; the successful ones lie at or below
    // it.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        return lastError();
    }
    return 0;
}

// Every byte other than an ASCII letter, digit, underscore or hyphen becomes an underscore, so
// "lab.el/x" gives "lab_el_x" and a queue name cannot put a separator into the spool file path.
// Each byte of a multi-byte character gives its own underscore.
QString safeFilePart(const QByteArray& name) {
    QString out;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        out += plain ? QChar(c) : QChar(u'_');
    }
    return out;
}

}  // namespace

// Names carry their instance, the form splitName reads back; they are copied out before the CUPS
// array is freed.
QStringList destinations() {
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    names.reserve(n);
    for (int i = 0; i < n; ++i) names << fullName(dests[i]);
    cupsFreeDests(n, dests);
    return names;
}

// Empty when CUPS has no default destination.
QString defaultDestination() {
    NamedDest d(DestName{});
    return d.dest ? fullName(*d.dest) : QString();
}

// Returns the job id together with 0 or the error; the id is 0 when no job could be made. When
// sending fails the job is cancelled, but its id still comes back with the error.
SpoolResult printRaw(const QString& destination, const QString& title, const QByteArray& data) {
    const DestName name = splitName(destination);
    NamedDest d(name);
    if (!d.dest) return {0, lastError()};
    const QByteArray t = title.toUtf8();
    // The queue name CUPS resolved is used, without the instance.
    const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, d.dest->name, t.constData(), 0, nullptr);
    if (id <= 0) return {0, lastError()};
    const int err = sendDocument(QByteArray(d.dest->name), id, t, data.constData(), data.size());
    if (err != 0) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, d.dest->name, id, 0);
    }
    return {id, err};
}

// Under the temporary directory, made when missing.
QString spoolDirectory() {
    const QString dir = QDir::tempPath() + QStringLiteral("/ZEPRA/spool");
    QDir().mkpath(dir);
    return dir;
}

SpoolJob::~SpoolJob() { close(); }

// Drops any job this object still holds, since close cancels an unscheduled job, before looking up
// the new destination; only the resolved queue name is kept.
bool SpoolJob::open(const QString& destination) {
    close();
    const DestName name = splitName(destination);
    NamedDest d(name);
    if (!d.dest) {
        error_ = lastError();
        return false;
    }
    destination_ = QByteArray(d.dest->name);
    opened_ = true;
    error_ = 0;
    return true;
}

// Must follow open. The job is made first so its id can name the spool file: queue "labels", job
// 42 and process 1234 give "labels-42-1234.spl".
bool SpoolJob::addJob(const QString& title) {
    if (!opened_) {
        error_ = static_cast<int>(IPP_STATUS_ERROR_NOT_FOUND);
        return false;
    }
    title_ = title.toUtf8();
    jobId_ = cupsCreateJob(CUPS_HTTP_DEFAULT, destination_.constData(), title_.constData(), 0, nullptr);
    if (jobId_ <= 0) {
        jobId_ = 0;
        error_ = lastError();
        return false;
    }
    spoolFile_ = spoolDirectory() + u'/' + safeFilePart(destination_) + u'-' + QString::number(jobId_) + u'-' +
                 QString::number(::getpid()) + QStringLiteral(".spl");
    return true;
}

// Must follow addJob. The spool file is created with mode 0600; a read or write error, or a
// failing close of the copy, removes it again.
bool SpoolJob::copyToSpool(const QString& file) {
    if (jobId_ <= 0 || spoolFile_.isEmpty()) {
        error_ = EINVAL;
        return false;
    }
    const int in = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error_ = errno;
        return false;
    }
    // O_EXCL: an existing spool file is never overwritten.
    const int out = ::open(QFile::encodeName(spoolFile_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        error_ = errno;
        ::close(in);
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            ok = false;
            break;
        }
        // write may take fewer bytes than asked, so the rest of the block is written until all n
        // bytes are out.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    // A close error counts only when the copy succeeded, so an earlier error stays in error_.
    if (::close(out) != 0 && ok) {
        error_ = errno;
        ok = false;
    }
    if (!ok) {
        QFile::remove(spoolFile_);
        return false;
    }
    copied_ = true;
    return true;
}

// Needs a copied spool file. The whole file is read into memory and sent as the job's document. On
// failure the file and copied_ stay, so discard or close still removes it.
bool SpoolJob::schedule() {
    if (jobId_ <= 0 || !copied_) {
        error_ = static_cast<int>(IPP_STATUS_ERROR_NOT_POSSIBLE);
        return false;
    }
    QFile f(spoolFile_);
    if (!f.open(QIODevice::ReadOnly)) {
        error_ = EIO;
        return false;
    }
    const QByteArray data = f.readAll();
    f.close();
    const int err = sendDocument(destination_, jobId_, title_, data.constData(), data.size());
    if (err != 0) {
        error_ = err;
        return false;
    }
    // scheduled_ keeps discard from cancelling the job now that CUPS has its document.
    scheduled_ = true;
    QFile::remove(spoolFile_);
    copied_ = false;
    return true;
}

// Cancels the job only when it was created but not sent, and removes the spool file only when a
// copy exists.
void SpoolJob::discard() {
    if (jobId_ > 0 && !scheduled_) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, destination_.constData(), jobId_, 0);
    }
    if (copied_) QFile::remove(spoolFile_);
    copied_ = false;
}

// The destructor runs this too, so an object that dies with an unsent job cancels it and leaves no
// spool file behind; open must be called again afterwards.
void SpoolJob::close() {
    discard();
    opened_ = false;
    scheduled_ = false;
    jobId_ = 0;
    spoolFile_.clear();
    destination_.clear();
}

// ---- runs and job states ----------------------------------------------------------------------

namespace {

// Owns a CUPS response and deletes it once; null when the request failed.
struct IppResponse {
    ipp_t* ipp = nullptr;
    explicit IppResponse(ipp_t* r) : ipp(r) {}
    ~IppResponse() {
        if (ipp) ippDelete(ipp);
    }
    IppResponse(const IppResponse&) = delete;
    IppResponse& operator=(const IppResponse&) = delete;
};

// All values of a string attribute joined with ", "; a missing attribute gives an empty string.
QString joinedStrings(ipp_attribute_t* attr) {
    QStringList parts;
    for (int i = 0; attr && i < ippGetCount(attr); ++i) {
        if (const char* v = ippGetString(attr, i, nullptr)) parts << QString::fromUtf8(v);
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

// Polls the job over IPP until it reaches a state the caller acts on; the queue is not used, as
// the job URI built from the id alone names the job. startTimeoutMs (0 or less: no limit) counts
// from the call and applies only while the job is neither processing nor finished, so a long
// processing job is followed without limit. The cancel flag is read every 10 ms of sleep.
JobOutcome followJob(const QString& queue, int jobId, int startTimeoutMs, const CancelFn& cancel) {
    Q_UNUSED(queue);
    JobOutcome out;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int sleepMs = 10;
    static const char* const wanted[] = {"job-state", "job-state-reasons", "job-printer-state-message"};
    for (;;) {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", jobId);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
        // cupsDoRequest takes the request and frees it, so only the response needs an owner.
        const IppResponse response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
        if (!response.ipp || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
            out.state = JobOutcome::State::Unknown;
            out.error = lastError();
            return out;
        }
        ipp_attribute_t* stateAttr = ippFindAttribute(response.ipp, "job-state", IPP_TAG_ENUM);
        // A missing job-state reads as 0, which falls to the default branch and counts toward the
        // start timeout.
        const int state = stateAttr ? ippGetInteger(stateAttr, 0) : 0;
        out.reasons = joinedStrings(ippFindAttribute(response.ipp, "job-state-reasons", IPP_TAG_KEYWORD));
        out.message = joinedStrings(ippFindAttribute(response.ipp, "job-printer-state-message", IPP_TAG_TEXT));
        switch (state) {
        case IPP_JSTATE_COMPLETED: out.state = JobOutcome::State::Completed; return out;
        case IPP_JSTATE_ABORTED: out.state = JobOutcome::State::Aborted; return out;
        case IPP_JSTATE_CANCELED: out.state = JobOutcome::State::Canceled; return out;
        case IPP_JSTATE_HELD: out.state = JobOutcome::State::Held; return out;
        case IPP_JSTATE_STOPPED: out.state = JobOutcome::State::Stopped; return out;
        case IPP_JSTATE_PROCESSING: break;
        default: {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (startTimeoutMs > 0 && waited >= startTimeoutMs) {
                out.state = JobOutcome::State::NotStarted;
                return out;
            }
        }
        }
        for (int slept = 0; slept < sleepMs; slept += 10) {
            if (cancel && cancel()) {
                out.state = JobOutcome::State::Cancelled;
                return out;
            }
            QThread::msleep(10);
        }
        // Sleeps between polls go 10, 20, 40, 80 and 160 ms, then 200 ms each time after that.
        sleepMs = qMin(sleepMs * 2, 200);
    }
}

bool cancelJob(const QString& queue, int jobId) {
    const QByteArray q = queue.toUtf8();
    // An empty queue is passed as null; only IPP_STATUS_OK counts as cancelled.
    return cupsCancelJob2(CUPS_HTTP_DEFAULT, q.isEmpty() ? nullptr : q.constData(), jobId, 0) == IPP_STATUS_OK;
}

SpoolRun::~SpoolRun() {
    if (fd_ >= 0) ::close(fd_);
}

// Reads the destination's options and leaves collected bytes alone. A missing
// printer-is-accepting-jobs counts as accepting, and stopped is set only when printer-state equals
// IPP_PSTATE_STOPPED.
bool SpoolRun::open(const QString& destination) {
    const DestName name = splitName(destination);
    NamedDest d(name);
    if (!d.dest) {
        error_ = lastError();
        return false;
    }
    queue_ = QByteArray(d.dest->name);
    queueName_ = fullName(*d.dest);
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", d.dest->num_options, d.dest->options);
    accepting_ = !accepting || QByteArray(accepting) != "false";
    const char* state = cupsGetOption("printer-state", d.dest->num_options, d.dest->options);
    stopped_ = state && QByteArray(state).toInt() == IPP_PSTATE_STOPPED;
    error_ = 0;
    return true;
}

// The file is made on the first append and reused by later runs.
bool SpoolRun::ensureFile() {
    if (fd_ >= 0) return true;
    // Made and unlinked at once: only this object can reach it, and nothing stays after a crash.
    QByteArray path = QFile::encodeName(QDir::tempPath()) + "/zepra-spool-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    ::unlink(path.constData());
    fd_ = fd;
    return true;
}

bool SpoolRun::append(const QByteArray& bytes) {
    if (!ensureFile()) return false;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // pwrite at collected_ does not depend on the descriptor's file offset, which submit's
        // pread does not move either; bytes written before a failure stay counted.
        const ssize_t n = ::pwrite(fd_, p, static_cast<size_t>(left), collected_);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        p += n;
        left -= n;
        collected_ += n;
    }
    return true;
}

void SpoolRun::discard() {
    // Truncates rather than closing, so the same unlinked file takes the next run.
    if (fd_ >= 0) ::ftruncate(fd_, 0);
    collected_ = 0;
}

// Makes a new job on each call and streams the collected bytes into it in 64 KiB reads. Any
// failure cancels the job and leaves jobId_ at 0 with the bytes still collected, so submit can be
// called again; success keeps the id and empties the file.
bool SpoolRun::submit(const QString& title) {
    jobId_ = 0;
    if (queue_.isEmpty()) {
        error_ = static_cast<int>(IPP_STATUS_ERROR_NOT_FOUND);
        return false;
    }
    const QByteArray t = title.toUtf8();
    const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, queue_.constData(), t.constData(), 0, nullptr);
    if (id <= 0) {
        error_ = lastError();
        return false;
    }
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue_.constData(), id, t.constData(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        error_ = lastError();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.constData(), id, 0);
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (qint64 off = 0; off < collected_ && ok;) {
        const ssize_t n = ::pread(fd_, buf, static_cast<size_t>(qMin<qint64>(sizeof buf, collected_ - off)), off);
        if (n < 0 && errno == EINTR) continue;
        // A read that returns 0 before collected_ bytes means the file is shorter than recorded,
        // and it counts as EIO.
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            ok = false;
            break;
        }
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, buf, static_cast<size_t>(n)) != HTTP_STATUS_CONTINUE) {
            error_ = lastError();
            ok = false;
        }
        off += n;
    }
    // The document is finished even after a failure so the request ends; its error is recorded
    // only when none came before.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue_.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE && ok) {
        error_ = lastError();
        ok = false;
    }
    if (!ok) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.constData(), id, 0);
        return false;
    }
    jobId_ = id;
    error_ = 0;
    discard();
    return true;
}

}  // namespace print
