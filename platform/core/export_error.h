#pragma once
// The channel through which the plug-in's exports tell the host that they failed: no C++
// exception crosses the C exports, so an export leaves its message here and the host takes it
// right after the call.
// Thread contract: one channel per thread; set and taken on the thread that runs the export.

#include <QString>
#include <optional>

namespace rtl {

// Leaves a failure message (an empty message still counts as a failure).
void setExportError(const QString& message);
// Empties the channel; an export calls it first so that a success leaves nothing behind.
void clearExportError();
// The message left since the last take, if any; empties the channel.
std::optional<QString> takeExportError();

}  // namespace rtl
