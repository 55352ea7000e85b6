#pragma once
// Test support: a private cupsd (own config, spool and socket in a temp folder) and a TCP listener that
// stands for a raw printer (the queue's device is socket://127.0.0.1:PORT). The process is pointed at
// that cupsd through CUPS_SERVER.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace print::testing {

// Every connection's bytes, in arrival order.
class RawPrinterListener {
public:
    RawPrinterListener();
    ~RawPrinterListener();
    int port() const { return port_; }
    // Waits until `count` connections have ended; returns what arrived so far.
    QList<QByteArray> waitForJobs(int count, int timeoutMs = 15000);
    QList<QByteArray> received();

private:
    void run();
    int fd_ = -1;
    int port_ = 0;
    bool stop_ = false;
    std::mutex m_;
    std::condition_variable cv_;
    QList<QByteArray> jobs_;
    std::thread thread_;
};

class Cupsd {
public:
    Cupsd() = default;
    ~Cupsd();
    // Starts cupsd and points this process at it; `why` says what failed.
    bool start(QString* why);
    void stop();
    const QString& socketPath() const { return socket_; }
    QString dir() const { return dir_ ? dir_->path() : QString(); }

    // Runs a CUPS command-line tool (argument list, no shell) against this cupsd.
    bool tool(const QString& program, const QStringList& args, QString* why = nullptr);
    bool lpadmin(const QStringList& args, QString* why = nullptr) { return tool(QStringLiteral("lpadmin"), args, why); }
    bool addRawQueue(const QString& name, const QString& deviceUri, QString* why = nullptr);
    // A raw queue whose printer fails every job: its backend reads the job and ends with `exitStatus`
    // (1: the job is aborted, the queue's error policy being abort-job; 3: held; 5: cancelled).
    bool addFailingQueue(const QString& name, int exitStatus, QString* why = nullptr);
    bool setDefault(const QString& name, QString* why = nullptr);
    // Title of a job of this server ("" when unknown).
    QString jobTitle(const QString& queue, int jobId);
    // The highest job id of the queue (0 when none).
    int lastJobId(const QString& queue);
    // "pending", "held", "processing", "stopped", "canceled", "aborted", "completed" ("" when unknown).
    QString jobState(const QString& queue, int jobId);

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString socket_;
    long pid_ = 0;
};

}  // namespace print::testing
