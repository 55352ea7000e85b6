#pragma once
// Waiting on a descriptor with an inactivity limit and a cancel flag, shared by the port writers.
// Thread contract: free functions and value types, any thread.

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <sys/types.h>

namespace print {

// Polled by writers while they wait; true stops the wait (ECANCELED).
using CancelFn = std::function<bool()>;

// A point in time after which a wait gives up; `unlimited` when the limit is 0 or less.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;
    explicit Deadline(int timeoutMs) : limitMs_(timeoutMs) { restart(); }
    void restart() { end_ = Clock::now() + std::chrono::milliseconds(limitMs_ > 0 ? limitMs_ : 0); }
    bool unlimited() const { return limitMs_ <= 0; }
    bool expired() const { return !unlimited() && Clock::now() >= end_; }
    // Milliseconds left, at most `cap` (cap also when unlimited).
    int remainingMs(int cap) const;

private:
    int limitMs_;
    Clock::time_point end_;
};

enum class WaitResult { Ready, TimedOut, Cancelled, Failed };

// Waits until `fd` has one of `events` (poll(2) flags), the deadline passes or `cancel` says so;
// the flag is read every few tens of milliseconds. `revents` gets what poll reported.
WaitResult waitFor(int fd, short events, const Deadline& deadline, const CancelFn& cancel, short* revents = nullptr);

// Writes `size` bytes to a non-blocking descriptor with `writeSome` (write(2) or send(2) on it),
// waiting while the descriptor takes nothing; the limit of `timeoutMs` (0: none) restarts with every
// byte taken, so that it catches a printer that stopped, not a slow one. Returns 0, or the errno of
// the failure (ETIMEDOUT, ECANCELED). `taken` counts the bytes that went.
using WriteSomeFn = std::function<ssize_t(const char* data, size_t size)>;
int writeAll(int fd, const char* data, qsizetype size, int timeoutMs, const CancelFn& cancel,
             const WriteSomeFn& writeSome, qint64* taken = nullptr);

}  // namespace print
