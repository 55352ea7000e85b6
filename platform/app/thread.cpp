#include "platform/app/thread.h"

#include "platform/core/exceptions.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace app {

namespace {

// Main-thread calls waiting to run. One lock and one condition serve the queue, the answers and
// the end of bodies, so that waitFor() on the main thread can wake for either.
struct SyncRequest {
    const std::function<void()>* fn;
    Thread* owner;     // the calling worker (null for a thread that is no app::Thread)
    bool cancellable;  // false for the end call of a body
    std::exception_ptr error;
    bool done = false;
};

// A call running on the main thread, with the modal widget that was on top when it began: the
// dialogs above it are the call's own.
struct RunningCall {
    Thread* owner;
    QPointer<QWidget> modalBefore;
};

std::mutex g_mutex;
std::condition_variable g_cv;
std::deque<SyncRequest*> g_queue;
// A wake-up of the main thread is already queued: one is enough for any number of requests (a main
// thread serving calls from waitFor() would otherwise pile one event up per call).
bool g_wakePosted = false;
std::atomic<int> g_active{0};
// Calls running on the main thread, innermost last (main thread only).
std::vector<RunningCall> g_running;
// The worker the current thread runs the body of.
thread_local Thread* t_current = nullptr;
std::atomic<long long> g_handedOver{0};

// The modal widget on top; none without a widget application (a worker driven by a core application).
QWidget* currentModal() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeModalWidget() : nullptr;
}

bool onMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

}  // namespace

class Thread::Runner : public QThread {
public:
    explicit Runner(Thread* owner) : owner_(owner) {}

protected:
    void run() override { owner_->runBody(); }

private:
    Thread* owner_;
};

Thread::Thread() = default;

Thread::~Thread() {
    if (started_ && !finished()) {
        terminate();
        waitFor();
    }
    if (runner_)
        runner_->wait();
}

void Thread::start() {
    if (started_)
        return;
    started_ = true;
    ++g_active;
    runner_ = std::make_unique<Runner>(this);
    runner_->start();
}

bool Thread::finished() const {
    std::lock_guard lock(g_mutex);
    return finished_;
}

std::exception_ptr Thread::fatalException() const {
    std::lock_guard lock(g_mutex);
    return fatal_;
}

QString Thread::fatalExceptionMessage() const {
    const std::exception_ptr e = fatalException();
    if (!e)
        return QString();
    try {
        std::rethrow_exception(e);
    } catch (const rtl::Exception& x) {
        return x.message();
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

void Thread::runBody() {
    t_current = this;
    std::exception_ptr fatal;
    try {
        execute();
    } catch (...) {
        fatal = std::current_exception();
    }
    {
        std::lock_guard lock(g_mutex);
        fatal_ = fatal;
    }
    if (onTerminate_) {
        try {
            call(onTerminate_, false);
        } catch (...) {
        }
    }
    // Read before announcing the end: the owner may delete this object as soon as it knows.
    const bool freeIt = freeOnTerminate_.load();
    QCoreApplication* app = QCoreApplication::instance();
    {
        std::lock_guard lock(g_mutex);
        finished_ = true;
    }
    --g_active;
    g_cv.notify_all();
    if (freeIt && app) {
        QMetaObject::invokeMethod(
            app, [this] { delete this; }, Qt::QueuedConnection);
    }
}

void Thread::waitFor() {
    if (!started_)
        return;
    if (onMainThread()) {
        std::unique_lock lock(g_mutex);
        while (!finished_) {
            if (!g_queue.empty()) {
                lock.unlock();
                checkSynchronize();
                lock.lock();
                continue;
            }
            g_cv.wait(lock, [this] { return finished_ || !g_queue.empty(); });
        }
    } else {
        std::unique_lock lock(g_mutex);
        g_cv.wait(lock, [this] { return finished_; });
    }
    runner_->wait();
}

void Thread::synchronize(const std::function<void()>& fn) {
    call(fn, true);
}

void Thread::call(const std::function<void()>& fn, bool cancellable) {
    if (onMainThread()) {
        fn();
        return;
    }
    Thread* owner = t_current;
    if (cancellable && owner && owner->abandoned())
        throw rtl::EAbort();
    ++g_handedOver;
    SyncRequest request{&fn, owner, cancellable, nullptr, false};
    bool wake;
    {
        std::lock_guard lock(g_mutex);
        g_queue.push_back(&request);
        wake = !g_wakePosted;
        g_wakePosted = true;
    }
    g_cv.notify_all();
    if (wake) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                {
                    std::lock_guard lock(g_mutex);
                    g_wakePosted = false;
                }
                checkSynchronize();
            },
            Qt::QueuedConnection);
    }
    {
        std::unique_lock lock(g_mutex);
        g_cv.wait(lock, [&] { return request.done; });
    }
    if (request.error)
        std::rethrow_exception(request.error);
}

int Thread::activeCount() {
    return g_active.load();
}

long long Thread::handOvers() {
    return g_handedOver.load();
}

void Thread::checkSynchronize() {
    for (;;) {
        SyncRequest* request;
        {
            std::lock_guard lock(g_mutex);
            if (g_queue.empty())
                return;
            request = g_queue.front();
            g_queue.pop_front();
        }
        g_running.push_back({request->owner, currentModal()});
        std::exception_ptr error;
        try {
            (*request->fn)();
        } catch (...) {
            error = std::current_exception();
        }
        g_running.pop_back();
        {
            std::lock_guard lock(g_mutex);
            request->error = error;
            request->done = true;
        }
        g_cv.notify_all();
    }
}

bool Thread::callRunning() const {
    return std::any_of(g_running.begin(), g_running.end(), [this](const RunningCall& c) { return c.owner == this; });
}

void Thread::abandon() {
    abandoned_.store(true);
    terminate();
    {
        std::lock_guard lock(g_mutex);
        for (auto it = g_queue.begin(); it != g_queue.end();) {
            SyncRequest* request = *it;
            if (request->owner == this && request->cancellable) {
                request->error = std::make_exception_ptr(rtl::EAbort());
                request->done = true;
                it = g_queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    g_cv.notify_all();
    // A call of this worker running now (the caller is inside it): close the dialogs it opened, so
    // that their loops end and the call returns once control goes back to them.
    for (auto it = g_running.rbegin(); it != g_running.rend(); ++it) {
        if (it->owner != this)
            continue;
        while (QWidget* modal = currentModal()) {
            if (modal == it->modalBefore)
                break;
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
            if (currentModal() == modal)
                break;  // it refuses to close
        }
    }
}

}  // namespace app
