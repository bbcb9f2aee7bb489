// The thread that owns native UI (the main thread). Dialogs must run there.
#pragma once

#include <functional>

namespace lumora::platform {

// Queues `fn` on the UI thread's loop and returns at once.
void runOnUiThread(std::function<void()> fn);

// serve-only mode: runs the UI loop on the calling thread for ever, so dialogs
// without an owner can still be shown when a display is there.
[[noreturn]] void runUiLoopForever();

}  // namespace lumora::platform
