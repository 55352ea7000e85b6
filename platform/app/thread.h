#pragma once
// Worker thread base: a body run once on its own thread, blocking calls onto the main thread,
// a stop flag and optional self-deletion.
//
// Thread contract: construct, start(), waitFor(), abandon() and delete on the main thread. execute()
// runs on the worker; inside it, synchronize() is the only way to touch widgets.
// terminate()/terminated() may be called from any thread. An owner that deletes a running thread
// waits for its body to end first; a free-on-terminate thread must not be touched after start()
// except through its body.

#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace app {

class Thread {
public:
    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body on a new thread (once).
    void start();

    // Asks the body to stop; it reads terminated() between its steps.
    void terminate() { terminated_.store(true); }
    bool terminated() const { return terminated_.load(); }

    // Stops the body for good, for an owner that goes away (a screen closing): terminate(), and the
    // main-thread calls of this worker are cancelled. A call still waiting, and every later one,
    // raises rtl::EAbort in the worker instead of running; a call running on the main thread gets
    // the modal dialogs it opened closed, so that it returns. The end call (setOnTerminate) still runs.
    void abandon();
    bool abandoned() const { return abandoned_.load(); }

    // One of this worker's main-thread calls is running on the main thread now. Code on the main
    // thread may then be nested inside that call (a close from within its message box): waitFor()
    // would wait for itself there, so such code abandons the worker and waits from the event loop.
    bool callRunning() const;

    // When set, the object deletes itself on the main thread once the body has ended.
    void setFreeOnTerminate(bool value) { freeOnTerminate_.store(value); }
    bool freeOnTerminate() const { return freeOnTerminate_.load(); }

    // Runs on the main thread after the body has ended, before self-deletion.
    void setOnTerminate(std::function<void()> fn) { onTerminate_ = std::move(fn); }

    // Blocks until the body has ended. On the main thread, main-thread calls of the worker
    // keep being served meanwhile (so synchronize() cannot deadlock against it). Never from inside
    // one of this worker's own calls (see callRunning()).
    void waitFor();

    bool started() const { return started_; }
    bool finished() const;

    // The exception that escaped execute(), if any (null otherwise); rethrow with std::rethrow_exception.
    std::exception_ptr fatalException() const;
    QString fatalExceptionMessage() const;

    // Runs fn on the main thread while the calling worker waits; what fn throws is thrown again
    // here. On the main thread itself fn runs directly.
    static void synchronize(const std::function<void()>& fn);

    // Threads started whose body (and main-thread end call) has not ended yet, process-wide; lets a
    // host or a test wait until no worker runs.
    static int activeCount();

    // Main-thread calls made by workers so far, process-wide (a worker's cost in hand-overs).
    static long long handOvers();

    // Serves pending main-thread calls of workers; the event loop does this by itself. Main thread only.
    static void checkSynchronize();

protected:
    // The body, run once on the worker thread.
    virtual void execute() = 0;

private:
    class Runner;
    void runBody();
    // synchronize() for the calling worker; `cancellable` is false for the end call only.
    static void call(const std::function<void()>& fn, bool cancellable);

    std::unique_ptr<Runner> runner_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> freeOnTerminate_{false};
    std::atomic<bool> abandoned_{false};
    std::function<void()> onTerminate_;
    bool started_ = false;
    bool finished_ = false;  // guarded by the lock of the main-thread call queue
    std::exception_ptr fatal_;
};

}  // namespace app
