/*
 * Keeps one printer lock in a file-local owner; creating it again keeps the existing lock, and
 * freeing it makes PrinterLock() return null.
 */
#include "platform/app/fix_critical_section.h"

#include <memory>

namespace app {

namespace {
std::unique_ptr<TFixCriticalSection> g_printerLock;
}

void CreatePrinterLock() {
    if (!g_printerLock)
        g_printerLock = std::make_unique<TFixCriticalSection>();
}

void FreePrinterLock() {
    g_printerLock.reset();
}

TFixCriticalSection* PrinterLock() {
    return g_printerLock.get();
}

}  // namespace app
