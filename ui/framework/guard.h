#pragma once
// Short names in the ui namespace for the application's event guard (platform/app): every event
// handler of a screen runs through it, so no exception ever leaves a Qt slot.
// Thread contract: main thread only.

#include "platform/app/application.h"

#include <functional>

namespace ui {

inline bool runGuarded(const std::function<void()>& handler) {
    return app::guarded(handler);
}

using app::connectGuarded;

}  // namespace ui
