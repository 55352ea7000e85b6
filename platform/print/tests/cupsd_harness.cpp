/*
 * Starts a private cupsd from a temporary folder with its own configuration, backends and Unix
 * socket, and points this process at it, so tests can create queues and read job states without
 * touching the system spooler. RawPrinterListener runs a background thread that accepts loopback
 * TCP connections and stores each connection's bytes as one entry, guarded by a mutex and a
 * condition variable that waitForJobs waits on. Cupsd::start must succeed before tool, lpadmin or
 * the job queries are used, since they reach the server through socket_ and cupsSetServer. stop,
 * also run by the destructor, terminates and reaps the daemon.
 */
#include "platform/print/tests/cupsd_harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cups/cups.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so cupsd inherits this process's environment.
extern char** environ;

namespace print::testing {

RawPrinterListener::RawPrinterListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, once fd_ is listening and port_ is known.
    thread_ = std::thread([this] { run(); });
}

// Sets stop_ under the mutex; run rechecks it after each 50 ms poll, so the join returns within
// about one poll interval. The listening socket is closed only after the thread no longer uses it.
RawPrinterListener::~RawPrinterListener() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    thread_.join();
    ::close(fd_);
}

void RawPrinterListener::run() {
    auto stopping = [this] {
        std::lock_guard lock(m_);
        return stop_;
    };
    while (!stopping()) {
        pollfd p{fd_, POLLIN, 0};
        // The 50 ms timeout lets the loop notice stop_ while no client connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        QByteArray data;
        char buf[4096];
        // Reads until the peer closes (read returns 0) or fails; a connection cut short by
        // stopping is still stored, holding whatever arrived.
        while (!stopping()) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 50) <= 0) continue;
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            data.append(buf, n);
        }
        ::close(c);
        // Appended and notified under the lock so the predicate in waitForJobs sees the new size.
        std::lock_guard lock(m_);
        jobs_.append(data);
        cv_.notify_all();
    }
}

// Returns as soon as `count` entries exist; on timeout it returns what arrived, possibly fewer, so
// callers must compare sizes. The copy is taken under the lock.
QList<QByteArray> RawPrinterListener::waitForJobs(int count, int timeoutMs) {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return jobs_.size() >= count; });
    return jobs_;
}

QList<QByteArray> RawPrinterListener::received() {
    std::lock_guard lock(m_);
    return jobs_;
}

Cupsd::~Cupsd() { stop(); }

namespace {

// Truncates; true only when the open succeeds and every byte is written.
bool writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(text) == text.size();
}

// Readiness probe: a successful connect means cupsd has created its listen socket and accepts
// requests. The zero-initialised addr keeps sun_path terminated, since strncpy copies at most one
// byte less than its size.
bool canConnect(const QString& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(socketPath);
    ::strncpy(addr.sun_path, p.constData(), sizeof addr.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// Each failure returns false with `why` set, so `why` must not be null here.
bool Cupsd::start(QString* why) {
    const QString exe = QStringLiteral("/usr/sbin/cupsd");
    if (!QFileInfo(exe).isExecutable()) {
        *why = QStringLiteral("cupsd is not installed (%1)").arg(exe);
        return false;
    }
    // A short path: the socket name must fit sun_path.
    dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/zcups-XXXXXX"));
    if (!dir_->isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    const QString d = dir_->path();
    // Backends run as the spooler's own user: they must reach the spool folder.
    ::chmod(QFile::encodeName(d).constData(), 0755);
    // The folders named by cups-files.conf below; tmp then gets mode 01777, world-writable with
    // the sticky bit.
    for (const char* sub : {"spool", "cache", "state", "log", "tmp", "ppd", "bin"}) QDir(d).mkpath(QString::fromLatin1(sub));
    ::chmod(QFile::encodeName(d + QStringLiteral("/tmp")).constData(), 01777);
    socket_ = d + QStringLiteral("/cups.sock");

    // Listens only on the private socket, with browsing, authentication and the web interface off,
    // and allows every request so unprivileged lpadmin calls succeed; PreserveJobHistory keeps
    // finished jobs listed, which jobState and jobTitle rely on.
    const QByteArray conf = "LogLevel info\n"
                            "Listen " + QFile::encodeName(socket_) + "\n"
                            "Browsing Off\nDefaultAuthType None\nWebInterface No\n"
                            "PreserveJobHistory Yes\nPreserveJobFiles No\nMaxJobs 0\n"
                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                            "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n";
    // The system's programs, and a backend of the tests that fails its jobs on demand.
    const QString bin = d + QStringLiteral("/bin");
    // ServerBin points at bin, so the system's programs are reached through links; a failed link
    // is not reported.
    for (const char* sub : {"filter", "cgi-bin", "daemon", "monitor", "notifier", "driver"}) {
        QFile::link(QStringLiteral("/usr/lib/cups/") + QString::fromLatin1(sub), bin + u'/' + QString::fromLatin1(sub));
    }
    QDir(bin).mkpath(QStringLiteral("backend"));
    // Backends are linked one by one, not as a folder, so zfail can sit beside them.
    for (const QFileInfo& b : QDir(QStringLiteral("/usr/lib/cups/backend")).entryInfoList(QDir::Files)) {
        QFile::link(b.absoluteFilePath(), bin + QStringLiteral("/backend/") + b.fileName());
    }
    const QString failing = bin + QStringLiteral("/backend/zfail");
    // With no arguments it answers device discovery; otherwise it consumes the job file (argument
    // 6) or stdin, then exits with what follows "zfail:/" in DEVICE_URI. Example:
    // addFailingQueue(name, 3) gives device zfail:/3 and exit status 3.
    const QByteArray script =
        "#!/bin/sh\n"
        "# Reads the job, then ends with the exit status its device names (zfail:/STATUS).\n"
        "[ $# -eq 0 ] && { echo 'direct zfail \"Unknown\" \"Failing printer\"'; exit 0; }\n"
        "if [ $# -ge 6 ]; then cat \"$6\" > /dev/null; else cat > /dev/null; fi\n"
        "echo 'ERROR: impressora de teste falhou' >&2\n"
        "exit \"${DEVICE_URI#zfail:/}\"\n";
    // Mode 0755 so the spooler's backend user can run it.
    if (!writeFile(failing, script) || ::chmod(QFile::encodeName(failing).constData(), 0755) != 0) {
        *why = QStringLiteral("cannot write the failing backend");
        return false;
    }
    const QByteArray root = QFile::encodeName(d);
    // Every server path lies under the temporary folder: requests under spool, logs under log.
    const QByteArray files = "ServerBin " + QFile::encodeName(bin) + "\nServerRoot " + root + "\nRequestRoot " + root + "/spool\nCacheDir " + root +
                             "/cache\nStateDir " + root + "/state\nTempDir " + root + "/tmp\nErrorLog " + root +
                             "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " + root +
                             "/log/page_log\nSandboxing Relaxed\n";
    if (!writeFile(d + QStringLiteral("/cupsd.conf"), conf) || !writeFile(d + QStringLiteral("/cups-files.conf"), files)) {
        *why = QStringLiteral("cannot write the cupsd configuration");
        return false;
    }

    const QByteArray c = QFile::encodeName(d + QStringLiteral("/cupsd.conf"));
    const QByteArray s = QFile::encodeName(d + QStringLiteral("/cups-files.conf"));
    const QByteArray e = QFile::encodeName(exe);
    // -f keeps cupsd in the foreground, so pid is the daemon itself and stop can kill and reap it.
    // The argv entries point into c and s, which outlive the spawn call.
    char* argv[] = {const_cast<char*>("cupsd"), const_cast<char*>("-f"), const_cast<char*>("-c"),
                    const_cast<char*>(c.constData()), const_cast<char*>("-s"), const_cast<char*>(s.constData()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, e.constData(), nullptr, nullptr, argv, environ) != 0) {
        *why = QStringLiteral("cupsd cannot be started");
        return false;
    }
    pid_ = pid;
    // Up to 200 tries 50 ms apart, about 10 seconds. If cupsd exits meanwhile it is reaped here
    // and the last 400 characters of its error log become `why`.
    for (int i = 0; i < 200 && !canConnect(socket_); ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid_ = 0;
            QFile log(d + QStringLiteral("/log/error_log"));
            log.open(QIODevice::ReadOnly);
            *why = QStringLiteral("cupsd exited at start: ") + QString::fromLocal8Bit(log.readAll()).right(400);
            return false;
        }
        QThread::msleep(50);
    }
    // A daemon still running but not answering is stopped before failing.
    if (!canConnect(socket_)) {
        *why = QStringLiteral("cupsd does not answer on its socket");
        stop();
        return false;
    }
    // CUPS_SERVER reaches child tools and later library lookups; PRINTER and LPDEST are cleared so
    // a user's default destination cannot replace the server's. cupsSetServer switches this
    // process's library as well.
    qputenv("CUPS_SERVER", QFile::encodeName(socket_));
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    cupsSetServer(QFile::encodeName(socket_).constData());
    return true;
}

// SIGTERM, then a blocking waitpid; pid_ is reset so a second call, such as the destructor's, does
// nothing.
void Cupsd::stop() {
    if (pid_ > 0) {
        ::kill(static_cast<pid_t>(pid_), SIGTERM);
        int status = 0;
        ::waitpid(static_cast<pid_t>(pid_), &status, 0);
        pid_ = 0;
    }
}

// "-h socket" comes before the caller's arguments, so each tool talks to this cupsd. Success means
// finishing within 15 s with a normal exit and code 0; merged channels put both outputs in `why`.
bool Cupsd::tool(const QString& program, const QStringList& args, QString* why) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, QStringList{QStringLiteral("-h"), socket_} + args);
    const bool ok = p.waitForFinished(15000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && why) *why = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll());
    return ok;
}

bool Cupsd::addRawQueue(const QString& name, const QString& deviceUri, QString* why) {
    // -E enables the new queue and makes it accept jobs.
    return lpadmin({QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), deviceUri}, why);
}

bool Cupsd::addFailingQueue(const QString& name, int exitStatus, QString* why) {
    // The exit status goes into the device URI, where the zfail script reads it.
    return lpadmin({QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                    QStringLiteral("zfail:/%1").arg(exitStatus), QStringLiteral("-o"),
                    QStringLiteral("printer-error-policy=abort-job")},
                   why);
}

bool Cupsd::setDefault(const QString& name, QString* why) {
    return lpadmin({QStringLiteral("-d"), name}, why);
}

// Lists every job of the queue, finished ones too, on the server set by cupsSetServer; empty when
// the id is absent or the request returns no jobs.
QString Cupsd::jobTitle(const QString& queue, int jobId) {
    cups_job_t* jobs = nullptr;
    const QByteArray q = queue.toUtf8();
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, q.constData(), 0, CUPS_WHICHJOBS_ALL);
    QString title;
    for (int i = 0; i < n; ++i) {
        if (jobs[i].id == jobId) title = QString::fromUtf8(jobs[i].title);
    }
    cupsFreeJobs(n, jobs);
    return title;
}

// The largest id among the queue's jobs; 0 when the list is empty.
int Cupsd::lastJobId(const QString& queue) {
    cups_job_t* jobs = nullptr;
    const QByteArray q = queue.toUtf8();
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, q.constData(), 0, CUPS_WHICHJOBS_ALL);
    int id = 0;
    for (int i = 0; i < n; ++i) id = qMax(id, jobs[i].id);
    cupsFreeJobs(n, jobs);
    return id;
}

// Maps the IPP job state to the names the header lists; empty when the id is not found.
QString Cupsd::jobState(const QString& queue, int jobId) {
    cups_job_t* jobs = nullptr;
    const QByteArray q = queue.toUtf8();
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, q.constData(), 0, CUPS_WHICHJOBS_ALL);
    QString state;
    for (int i = 0; i < n; ++i) {
        if (jobs[i].id != jobId) continue;
        switch (jobs[i].state) {
        case IPP_JSTATE_PENDING: state = QStringLiteral("pending"); break;
        case IPP_JSTATE_HELD: state = QStringLiteral("held"); break;
        case IPP_JSTATE_PROCESSING: state = QStringLiteral("processing"); break;
        case IPP_JSTATE_STOPPED: state = QStringLiteral("stopped"); break;
        case IPP_JSTATE_CANCELED: state = QStringLiteral("canceled"); break;
        case IPP_JSTATE_ABORTED: state = QStringLiteral("aborted"); break;
        case IPP_JSTATE_COMPLETED: state = QStringLiteral("completed"); break;
        }
    }
    cupsFreeJobs(n, jobs);
    return state;
}

}  // namespace print::testing
