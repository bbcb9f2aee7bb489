#include <glib.h>

#include "platform/ui_loop.h"

namespace lumora::platform {

void runOnUiThread(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  // g_idle_add is safe from any thread and runs on the default context's owner: main.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(data);
        (*f)();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void runUiLoopForever() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  for (;;) g_main_loop_run(loop);
}

}  // namespace lumora::platform
