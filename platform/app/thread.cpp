#include "platform/app/thread.h"

#include "platform/core/exceptions.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace app {

namespace {

// Main-thread calls waiting to run. One lock and one condition serve the queue, the answers and
// the end of bodies, so that waitFor() on the main thread can wake for either.
struct SyncRequest {
    const std::function<void()>* fn;
    std::exception_ptr error;
    bool done = false;
};

std::mutex g_mutex;
std::condition_variable g_cv;
std::deque<SyncRequest*> g_queue;
// A wake-up of the main thread is already queued: one is enough for any number of requests (a main
// thread serving calls from waitFor() would otherwise pile one event up per call).
bool g_wakePosted = false;
std::atomic<int> g_active{0};
std::atomic<long long> g_handedOver{0};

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
            synchronize(onTerminate_);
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
    if (onMainThread()) {
        fn();
        return;
    }
    ++g_handedOver;
    SyncRequest request{&fn, nullptr, false};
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
        std::exception_ptr error;
        try {
            (*request->fn)();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(g_mutex);
            request->error = error;
            request->done = true;
        }
        g_cv.notify_all();
    }
}

}  // namespace app
