#include "platform/core/export_error.h"

namespace rtl {

namespace {
// Lives in this shared library, so host and plug-in see the same channel.
thread_local std::optional<QString> t_exportError;
}  // namespace

void setExportError(const QString& message) {
    t_exportError = message;
}

void clearExportError() {
    t_exportError.reset();
}

std::optional<QString> takeExportError() {
    std::optional<QString> error;
    error.swap(t_exportError);
    return error;
}

}  // namespace rtl
