// The file manager is reached over a private session bus with a fake of the
// desktop's file-manager service, and through a fake launcher on PATH.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/file_explorer.h"

namespace lumora {
namespace {
namespace fs = std::filesystem;

// Introspection data for the two methods the fake serves. Each takes an array of URIs and a
// startup string, which the handler unpacks with "(as&s)".
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

// One received method call, with its URIs in the order they were sent.
struct Call {
  std::string method;
  std::vector<std::string> uris;
};

// Owns org.freedesktop.FileManager1 on the bus and records what it is asked.
class FakeFileManager {
 public:
  // Starts the bus thread and blocks until run() sets ready_. That makes owned() final once
  // construction returns, even if the connection or the name request failed.
  explicit FakeFileManager(std::string address) : address_(std::move(address)) {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return ready_; });
  }
  ~FakeFileManager() {
    // loop_ is assigned before ready_ is set, so it is never null here.
    g_main_loop_quit(loop_);
    thread_.join();
  }
  bool owned() const { return owned_; }
  std::vector<Call> calls() {
    // Returns a copy under the lock because the handler appends from the bus thread.
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  void run() {
    GMainContext* ctx = g_main_context_new();
    // A private context made the thread default means the connection and the registered object
    // dispatch on this thread's loop.
    g_main_context_push_thread_default(ctx);
    loop_ = g_main_loop_new(ctx, FALSE);
    // Errors are not collected; on failure conn is null, nothing is registered and owned_ stays
    // false.
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // Static so it outlives the registration. self is the this pointer given to
    // g_dbus_connection_register_object.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
           GVariant* params, GDBusMethodInvocation* inv, gpointer self) {
          Call call{method, {}};
          GVariantIter* it = nullptr;
          const gchar* startup = nullptr;
          // "&s" borrows the startup string from params; the array comes back as an iterator that
          // must be freed.
          g_variant_get(params, "(as&s)", &it, &startup);
          const gchar* uri = nullptr;
          while (g_variant_iter_loop(it, "&s", &uri)) call.uris.emplace_back(uri);
          g_variant_iter_free(it);
          auto* fake = static_cast<FakeFileManager*>(self);
          {
            std::lock_guard lock(fake->mu_);
            fake->calls_.push_back(call);
          }
          // Returns an empty reply so the client's call completes without error.
          g_dbus_method_invocation_return_value(inv, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    if (conn != nullptr) {
      g_dbus_connection_register_object(conn, "/org/freedesktop/FileManager1", info->interfaces[0],
                                        &vtable, this, nullptr, nullptr);
      // Asks the bus daemon for the well-known name with a five-second timeout. A null reply
      // leaves owned_ false.
      GVariant* r = g_dbus_connection_call_sync(
          conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (r != nullptr) {
        guint32 reply = 0;
        g_variant_get(r, "(u)", &reply);
        owned_ = reply == 1;  // primary owner
        g_variant_unref(r);
      }
    }
    {
      std::lock_guard lock(mu_);
      // Set on every path, including failures, so the constructor never waits forever.
      ready_ = true;
    }
    cv_.notify_all();
    // Runs until the destructor quits the loop. The connection is then closed before the node
    // info, loop and context are released.
    g_main_loop_run(loop_);
    if (conn != nullptr) {
      g_dbus_connection_close_sync(conn, nullptr, nullptr);
      g_object_unref(conn);
    }
    g_dbus_node_info_unref(info);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
  }

  std::string address_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool owned_ = false;
  std::vector<Call> calls_;
};

// Polls for a non-empty file up to 100 times at 50 ms, about five seconds in all. After finding
// one it waits another 50 ms so the writer can finish, and it returns "" on timeout.
std::string waitForFile(const fs::path& p) {
  for (int i = 0; i < 100; ++i) {
    if (fs::exists(p) && fs::file_size(p) > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::ifstream in(p);
      std::stringstream ss;
      ss << in.rdbuf();
      return ss.str();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

TEST(ShowInFileManager, UsesTheFileManagerServiceThenFallsBackToTheLauncher) {
  // A private bus, so nothing on the machine's own session sees these calls.
  FILE* p = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>&1", "r");
  ASSERT_NE(p, nullptr);
  char line[512] = {};
  std::string address, pidText;
  // Both --print-address=1 and --print-pid=1 go to the pipe, so the first line is read as the
  // address and the second as the pid.
  if (std::fgets(line, sizeof line, p) != nullptr) address = line;
  if (std::fgets(line, sizeof line, p) != nullptr) pidText = line;
  ::pclose(p);
  while (!address.empty() && address.back() == '\n') address.pop_back();
  // This is a starts-with check. Because stderr is merged into the pipe, a missing daemon's shell
  // message appears in the failure text.
  ASSERT_EQ(address.rfind("unix:", 0), 0u)
      << "dbus-daemon is needed for this test (Debian package dbus-daemon): " << address;
  // atol stops at the trailing newline of the pid line.
  pid_t daemon = static_cast<pid_t>(std::atol(pidText.c_str()));
  ASSERT_GT(daemon, 0);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  fs::path dir = fs::temp_directory_path() / ("lumora-fm-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "bin");
  // A folder name with a space and a '#' forces percent-encoding in the file URIs, seen as %20 and
  // %23 below.
  fs::create_directories(dir / "a b#c");
  std::ofstream(dir / "a b#c" / "pic 1.png") << "x";

  {
    // The fake lives only in this block. Its destructor closes the connection, so the name is
    // released before the fallback part.
    FakeFileManager fake(address);
    ASSERT_TRUE(fake.owned());
    // With false the path is sent as a folder to ShowFolders; with true the file is sent to
    // ShowItems. nullopt means no error was returned.
    EXPECT_EQ(platform::showInFileManager((dir / "a b#c").string(), false), std::nullopt);
    EXPECT_EQ(platform::showInFileManager((dir / "a b#c" / "pic 1.png").string(), true),
              std::nullopt);
    auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 2u);
    // Built by hand on the assumption that the temp path itself needs no escaping.
    std::string folderURI = "file://" + dir.string() + "/a%20b%23c";
    EXPECT_EQ(calls[0].method, "ShowFolders");
    EXPECT_EQ(calls[0].uris, std::vector<std::string>{folderURI});
    EXPECT_EQ(calls[1].method, "ShowItems");
    EXPECT_EQ(calls[1].uris, std::vector<std::string>{folderURI + "/pic%201.png"});
  }

  // Nobody owns the name any more: the launcher gets the item's folder as one argument.
  fs::path out = dir / "launcher-args";
  // The fake launcher writes each argument in brackets on its own line to the out file, so a
  // single bracketed line means exactly one argument was passed.
  std::ofstream(dir / "bin" / "xdg-open")
      << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << out.string()
      << "'\n";
  // Replaces the mode with owner read, write and execute, making the script runnable.
  fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
  // The old PATH is kept for restoring. Prepending bin makes the fake xdg-open the one that is
  // found.
  std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
  EXPECT_EQ(platform::showInFileManager((dir / "a b#c" / "pic 1.png").string(), true),
            std::nullopt);
  // waitForFile gives the launcher time to run after showInFileManager has returned.
  EXPECT_EQ(waitForFile(out), "[" + (dir / "a b#c").string() + "]\n");
  ::setenv("PATH", oldPath.c_str(), 1);

  ::kill(daemon, SIGTERM);
  // The daemon was signalled just before, so only the test folder is left to remove.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lumora
