/*
 * Loads WebKitGTK and GTK with dlopen on the first call to gtkApi and resolves each function named
 * in LUMORA_GTK_FUNCTIONS into one static table. Later calls return that same table, or null once
 * loading has failed.
 */
#include "platform/linux/gtk_api.h"

#include <dlfcn.h>

#include <mutex>

namespace lumora::platform {

const GtkApi* gtkApi(std::string* err) {
  static std::once_flag once;
  static GtkApi api;
  static const GtkApi* loaded = nullptr;
  static std::string error;
  // Because of call_once, a failed load is never tried again; the saved error text is handed to
  // every later caller that asks for it.
  std::call_once(once, [] {
    // WebKitGTK pulls in GTK, GDK and gdk-pixbuf; RTLD_GLOBAL lets dlsym find them all.
    void* webkit = ::dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_GLOBAL);
    void* gtk = ::dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (webkit == nullptr || gtk == nullptr) {
      const char* e = ::dlerror();
      error = e != nullptr ? e : "cannot load GTK/WebKitGTK";
      return;
    }
#define LUMORA_GTK_LOAD(name)                                                   \
  api.name = reinterpret_cast<decltype(&::name)>(::dlsym(RTLD_DEFAULT, #name)); \
  if (api.name == nullptr) {                                                    \
    error = "missing symbol " #name;                                            \
    return;                                                                     \
  }
    // Loading stops at the first missing symbol, so loaded stays null and callers never get a
    // partly filled table.
    LUMORA_GTK_FUNCTIONS(LUMORA_GTK_LOAD)
#undef LUMORA_GTK_LOAD
    loaded = &api;
  });
  if (loaded == nullptr && err != nullptr) *err = error;
  return loaded;
}

}  // namespace lumora::platform
