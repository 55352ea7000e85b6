/*
 * Waits on a file descriptor with poll in slices of at most 50 ms, so a cancel callback can be
 * checked between slices until a Deadline runs out. writeAll pushes a buffer through a
 * caller-supplied write function and waits for POLLOUT only when a write makes no progress. It
 * restarts the deadline after every byte of progress, so the timeout limits one stall rather than
 * the whole transfer.
 */
#include "platform/print/io_wait.h"

#include <cerrno>
#include <poll.h>

namespace print {

namespace {
// How often a wait looks at the cancel flag.
constexpr int kSliceMs = 50;
}  // namespace

int Deadline::remainingMs(int cap) const {
    if (unlimited()) return cap;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    // Once the deadline has passed this returns 0, so poll does not block and the next loop
    // reports a timeout.
    if (left <= 0) return 0;
    return left < cap ? static_cast<int>(left) : cap;
}

WaitResult waitFor(int fd, short events, const Deadline& deadline, const CancelFn& cancel, short* revents) {
    for (;;) {
        if (cancel && cancel()) return WaitResult::Cancelled;
        if (deadline.expired()) return WaitResult::TimedOut;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, deadline.remainingMs(kSliceMs));
        if (n < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Failed;
        }
        if (n > 0) {
            // revents is filled in only when poll reports something ready.
            if (revents) *revents = p.revents;
            return WaitResult::Ready;
        }
    }
}

int writeAll(int fd, const char* data, qsizetype size, int timeoutMs, const CancelFn& cancel,
             const WriteSomeFn& writeSome, qint64* taken) {
    Deadline deadline(timeoutMs);
    while (size > 0) {
        const ssize_t n = writeSome(data, static_cast<size_t>(size));
        if (n > 0) {
            data += n;
            size -= n;
            // The count is added to *taken, so the caller must set a starting value.
            if (taken) *taken += n;
            deadline.restart();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A zero result or EAGAIN falls through to the wait. The return value is 0 on success,
        // otherwise an errno code.
        if (n < 0 && errno != EAGAIN) return errno;
        switch (waitFor(fd, POLLOUT, deadline, cancel)) {
        case WaitResult::Ready: break;  // writable, or an error the next write reports
        case WaitResult::TimedOut: return ETIMEDOUT;
        case WaitResult::Cancelled: return ECANCELED;
        case WaitResult::Failed: return errno;
        }
    }
    return 0;
}

}  // namespace print
