#pragma once
// The process-wide printer lock: label jobs hold it for their whole run so that they print one
// after the other. Recursive, as a critical section is.
// Thread contract: any thread; Leave() only by the thread that entered.

#include <array>
#include <cstddef>
#include <mutex>

namespace app {

class TFixCriticalSection {
public:
    void Enter() { section_.lock(); }
    void Leave() { section_.unlock(); }
    bool TryEnter() { return section_.try_lock(); }

private:
    std::recursive_mutex section_;
    // Declared by the class and never read or written.
    [[maybe_unused]] std::array<std::byte, 96> FDummy{};
};

// Holds a critical section from construction to the end of the scope.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(TFixCriticalSection& section) : section_(section) { section_.Enter(); }
    ~CriticalSectionGuard() { section_.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    TFixCriticalSection& section_;
};

// The library creates the printer lock when it is loaded and frees it when it is unloaded.
void CreatePrinterLock();
void FreePrinterLock();
// The printer lock; null before CreatePrinterLock() and after FreePrinterLock().
TFixCriticalSection* PrinterLock();

}  // namespace app
