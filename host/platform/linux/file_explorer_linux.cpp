// The file manager on Linux: the desktop's standard file-manager D-Bus interface,
// with the generic opener as fallback.
#include <gio/gio.h>

#include <filesystem>

#include <fmt/format.h>

#include "platform/file_explorer.h"

namespace lumora::platform {
namespace {

// Long enough for a file manager that has to be started first.
constexpr int kDBusTimeoutMs = 10000;

std::string takeError(GError* err) {
  std::string text = err != nullptr ? err->message : "unknown error";
  if (err != nullptr) g_error_free(err);
  return text;
}

std::optional<std::string> callFileManager(const std::string& path, bool selectItem) {
  GError* err = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &err);
  if (uri == nullptr) return takeError(err);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (bus == nullptr) {
    g_free(uri);
    return takeError(err);
  }
  // The shared session connection would otherwise end the whole process when the bus goes away.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  const gchar* uris[] = {uri, nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", selectItem ? "ShowItems" : "ShowFolders",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kDBusTimeoutMs, nullptr,
      &err);
  g_free(uri);
  g_object_unref(bus);
  if (reply == nullptr) return takeError(err);
  g_variant_unref(reply);
  return std::nullopt;
}

std::optional<std::string> openWithLauncher(const std::string& folder) {
  // An argument vector, no shell: the path is one argument whatever it holds. GLib
  // closes every inherited descriptor (listening socket, instance lock) in the child.
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(folder.c_str()), nullptr};
  GError* err = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     &err)) {
    return takeError(err);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> showInFileManager(const std::string& path, bool selectItem) {
  auto dbusErr = callFileManager(path, selectItem);
  if (!dbusErr) return std::nullopt;
  std::string folder = selectItem ? std::filesystem::path(path).parent_path().string() : path;
  if (folder.empty()) folder.push_back('/');
  auto launchErr = openWithLauncher(folder);
  if (!launchErr) return std::nullopt;
  return fmt::format("{}; xdg-open: {}", *dbusErr, *launchErr);
}

}  // namespace lumora::platform
