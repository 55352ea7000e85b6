#include "platform/app/thread.h"
#include "platform/app/fix_critical_section.h"
#include "platform/core/exceptions.h"
#include "testing/helpers.h"
#include "testing/qt_printers.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

namespace {

// A worker whose body is a function.
class Worker : public app::Thread {
public:
    explicit Worker(std::function<void(Worker&)> body, std::function<void()> onDestroy = {})
        : body_(std::move(body)), onDestroy_(std::move(onDestroy)) {}
    ~Worker() override {
        waitFor();  // the body uses members of this class
        if (onDestroy_)
            onDestroy_();
    }

protected:
    void execute() override { body_(*this); }

private:
    std::function<void(Worker&)> body_;
    std::function<void()> onDestroy_;
};

bool onMainThread() {
    return QThread::currentThread() == qApp->thread();
}

}  // namespace

TEST(Thread, SynchronizeRunsOnTheMainThreadWhileTheWorkerWaits) {
    bool ranOnMain = false;
    int valueSeenByWorker = 0;
    Worker w([&](Worker&) {
        int value = 0;
        app::Thread::synchronize([&] {
            ranOnMain = onMainThread();
            value = 7;
        });
        valueSeenByWorker = value;  // set before synchronize returned
    });
    w.start();
    w.waitFor();
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(valueSeenByWorker, 7);
    EXPECT_TRUE(w.finished());
    EXPECT_FALSE(w.fatalException());
}

// A main thread that serves the calls from waitFor() (a screen waiting for its worker, a long run in
// a benchmark) must not be left with one queued wake-up per call: memory would grow with the run.
TEST(Thread, CallsServedFromWaitForLeaveAtMostOneWakeUpQueued) {
    struct WakeUps : QObject {
        int count = 0;
        bool eventFilter(QObject* watched, QEvent* e) override {
            if (watched == qApp && e->type() == QEvent::MetaCall) ++count;
            return false;
        }
    } wakeUps;
    QCoreApplication::processEvents();
    qApp->installEventFilter(&wakeUps);
    int calls = 0;
    Worker w([&](Worker&) {
        for (int i = 0; i < 500; ++i) app::Thread::synchronize([&] { ++calls; });
    });
    w.start();
    w.waitFor();
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&wakeUps);
    EXPECT_EQ(calls, 500);
    EXPECT_LE(wakeUps.count, 2);
}

TEST(Thread, ExceptionOnTheMainThreadIsRaisedAgainInTheWorker) {
    QString caught;
    bool rightType = false;
    bool workerWentOn = false;
    Worker w([&](Worker&) {
        try {
            app::Thread::synchronize(
                [] { throw rtl::EDatabaseError("ORA-01400: cannot insert NULL", 1400); });
        } catch (const rtl::EDatabaseError& e) {
            rightType = e.errorCode() == 1400;
            caught = e.message();
        }
        workerWentOn = true;
    });
    w.start();
    // A real event loop serves the call (not waitFor's own loop).
    EXPECT_TRUE(ztest::waitUntil([&] { return w.finished(); }));
    EXPECT_TRUE(rightType);
    EXPECT_EQ(caught, "ORA-01400: cannot insert NULL");
    EXPECT_TRUE(workerWentOn);
}

TEST(Thread, SynchronizeOnTheMainThreadRunsDirectly) {
    bool ran = false;
    app::Thread::synchronize([&] { ran = onMainThread(); });
    EXPECT_TRUE(ran);
    EXPECT_THROW(app::Thread::synchronize([] { rtl::Abort(); }), rtl::EAbort);
}

TEST(Thread, ManyWorkersCallingTheMainThreadAtOnce) {
    int counter = 0;  // touched on the main thread only
    std::atomic<int> offMain{0};
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < 4; ++i) {
        workers.push_back(std::make_unique<Worker>([&](Worker&) {
            for (int k = 0; k < 50; ++k) {
                app::Thread::synchronize([&] {
                    if (!onMainThread())
                        ++offMain;
                    ++counter;
                });
            }
        }));
    }
    for (auto& w : workers)
        w->start();
    for (auto& w : workers)
        w->waitFor();
    EXPECT_EQ(counter, 200);
    EXPECT_EQ(offMain.load(), 0);
}

TEST(Thread, EscapingExceptionIsKeptForTheOwner) {
    Worker w([](Worker&) { throw rtl::EConvertError("'x' is not a valid integer value"); });
    w.start();
    w.waitFor();
    ASSERT_TRUE(w.fatalException());
    EXPECT_EQ(w.fatalExceptionMessage(), "'x' is not a valid integer value");
    EXPECT_THROW(std::rethrow_exception(w.fatalException()), rtl::EConvertError);

    Worker odd([](Worker&) { throw 5; });
    odd.start();
    odd.waitFor();
    EXPECT_EQ(odd.fatalExceptionMessage(), "Unknown exception");
}

TEST(Thread, TerminateSetsTheStopFlagTheBodyReads) {
    std::atomic<int> rounds{0};
    std::atomic<bool> running{false};
    Worker w([&](Worker& self) {
        running = true;
        while (!self.terminated()) {
            ++rounds;
            QThread::msleep(1);
        }
    });
    EXPECT_FALSE(w.terminated());
    EXPECT_EQ(app::Thread::activeCount(), 0);
    w.start();
    ASSERT_TRUE(ztest::waitUntil([&] { return running.load(); }));
    EXPECT_FALSE(w.finished());
    EXPECT_EQ(app::Thread::activeCount(), 1);
    w.terminate();
    w.waitFor();
    EXPECT_EQ(app::Thread::activeCount(), 0);
    EXPECT_TRUE(w.terminated());
    EXPECT_TRUE(w.finished());
    EXPECT_GT(rounds.load(), 0);
}

TEST(Thread, FreeOnTerminateDeletesAfterTheBodyOnTheMainThread) {
    std::vector<QString> events;  // main thread writes only after the body's own write (ordered by sync)
    bool deleted = false;
    bool deletedOnMain = false;
    bool terminateOnMain = false;
    auto* w = new Worker(
        [&](Worker& self) {
            self.setFreeOnTerminate(true);  // set from the body, as the generator does
            app::Thread::synchronize([&] { events.push_back("body"); });
        },
        [&] {
            deleted = true;
            deletedOnMain = onMainThread();
            events.push_back("deleted");
        });
    w->setOnTerminate([&] {
        terminateOnMain = onMainThread();
        events.push_back("onTerminate");
    });
    w->start();
    EXPECT_TRUE(ztest::waitUntil([&] { return deleted; }));
    EXPECT_TRUE(deletedOnMain);
    EXPECT_TRUE(terminateOnMain);
    EXPECT_EQ(events, (std::vector<QString>{"body", "onTerminate", "deleted"}));
}

TEST(Thread, DeletingARunningThreadStopsAndWaits) {
    std::atomic<bool> running{false}, sawStop{false};
    {
        Worker w([&](Worker& self) {
            running = true;
            while (!self.terminated())
                QThread::msleep(1);
            sawStop = true;
        });
        w.start();
        ASSERT_TRUE(ztest::waitUntil([&] { return running.load(); }));
        w.terminate();
    }
    EXPECT_TRUE(sawStop);
}

// Closing a screen from inside a message box its worker waits for (the host closing every window
// after a failed step): the close cannot wait for the worker there, so it abandons it. The box is
// closed, the call returns, and every later call of that worker is cancelled instead of shown.
TEST(Thread, AbandoningFromInsideTheWorkersMessageClosesItAndCancelsLaterCalls) {
    std::atomic<bool> secondRan{false};
    std::atomic<bool> secondAborted{false};
    bool runningSeen = false;
    bool boxStillOpen = true;
    Worker* self = nullptr;
    Worker w([&](Worker&) {
        app::Thread::synchronize([&] {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), QStringLiteral("falha"), QMessageBox::Ok);
            // From inside the box's own loop, as a timer of the host would.
            QTimer::singleShot(0, &box, [&] {
                runningSeen = self->callRunning();
                self->abandon();
                boxStillOpen = box.isVisible();
            });
            box.exec();
        });
        try {
            app::Thread::synchronize([&] { secondRan = true; });
        } catch (const rtl::EAbort&) {
            secondAborted = true;
        }
    });
    self = &w;
    w.start();
    ASSERT_TRUE(ztest::waitUntil([&] { return w.finished(); }, 10000));
    EXPECT_TRUE(runningSeen);
    EXPECT_FALSE(boxStillOpen);
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(secondAborted);
    EXPECT_TRUE(w.terminated());
    EXPECT_FALSE(w.callRunning());
}

// A worker whose call waits in the queue while the main thread is busy elsewhere: abandoning it
// cancels the call (the worker gets the silent abort), so waitFor() returns without running it.
TEST(Thread, AbandoningCancelsACallStillWaitingAndWaitForReturns) {
    std::atomic<bool> queued{false};
    std::atomic<bool> ran{false};
    std::atomic<bool> aborted{false};
    bool onTerminateRan = false;
    Worker w([&](Worker&) {
        queued = true;
        try {
            app::Thread::synchronize([&] { ran = true; });
        } catch (const rtl::EAbort&) {
            aborted = true;
        }
    });
    w.setOnTerminate([&] { onTerminateRan = true; });
    w.start();
    while (!queued.load()) QThread::msleep(1);
    QThread::msleep(20);  // the worker is now waiting for the main thread
    w.abandon();
    w.waitFor();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(onTerminateRan);  // the end call of the body still runs
}

TEST(PrinterLock, ContendingJobsRunOneAfterTheOther) {
    EXPECT_EQ(app::PrinterLock(), nullptr);
    app::CreatePrinterLock();
    app::TFixCriticalSection* lock = app::PrinterLock();
    ASSERT_NE(lock, nullptr);

    std::mutex eventsMutex;
    std::vector<std::string> events;
    auto record = [&](std::string e) {
        std::lock_guard g(eventsMutex);
        events.push_back(std::move(e));
    };
    std::atomic<bool> firstInside{false};
    auto job = [&](const std::string& name, bool first) {
        return [&, name, first](Worker&) {
            if (!first) {
                while (!firstInside)
                    QThread::msleep(1);
            }
            app::CriticalSectionGuard guard(*lock);
            record("enter " + name);
            if (first) {
                firstInside = true;
                QThread::msleep(50);  // the second job is blocked on the lock meanwhile
            }
            {
                app::CriticalSectionGuard again(*lock);  // a critical section is re-entrant
            }
            record("leave " + name);
        };
    };
    Worker a(job("a", true)), b(job("b", false));
    a.start();
    b.start();
    ASSERT_TRUE(ztest::waitUntil([&] { return firstInside.load(); }));
    const bool got = lock->TryEnter();  // held by another thread
    if (got)
        lock->Leave();
    EXPECT_FALSE(got);
    a.waitFor();
    b.waitFor();
    EXPECT_EQ(events, (std::vector<std::string>{"enter a", "leave a", "enter b", "leave b"}));

    ASSERT_TRUE(lock->TryEnter());
    lock->Leave();
    app::FreePrinterLock();
    EXPECT_EQ(app::PrinterLock(), nullptr);
}
