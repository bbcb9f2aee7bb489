// Start-up of the desktop executable: options, data folder, log, single instance,
// migration, port, service, then the window (or serve-only).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/data_root.h"
#include "core/files.h"
#include "core/log.h"
#include "desktop/desktop.h"
#include "embed/pack.h"
#include "http/router.h"
#include "platform/instance_lock.h"
#include "platform/ui_loop.h"
#include "platform/window.h"
#include "startup/options.h"
#include "startup/ports.h"

namespace {

constexpr const char* kInstanceLockName = "LumoraSkyloomDesk";
constexpr int kHomePort = 3210;

[[noreturn]] void exitNow(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // The service's workers are still running; end without tearing down statics under them.
  std::_Exit(status);
}

std::string programName(const char* argv0) {
  std::string s = argv0 != nullptr ? argv0 : "lumora";
  auto slash = s.find_last_of("/\\");
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumora;
  std::signal(SIGPIPE, SIG_IGN);

  // 1. Options.
  const std::string defaultDir = defaultDataDir();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ParsedOptions parsed = parseOptions(args, defaultDir);
  if (parsed.kind == ParsedOptions::Kind::Help) {
    std::cerr << usageText(programName(argv[0]), defaultDir);
    exitNow(0);
  }
  if (parsed.kind == ParsedOptions::Kind::Error) {
    std::cerr << parsed.error << "\n" << usageText(programName(argv[0]), defaultDir);
    exitNow(2);
  }
  const Options& opts = parsed.options;

  // 2. Data folder, falling back to the executable's folder.
  dataDir = opts.dataDir;
  if (auto err = makeDirs(dataDir)) {
    earlyLogLine(fmt::format("无法使用数据目录 {}（{}），回退到可执行文件同级目录", dataDir, *err));
    dataDir = executableDir();
    (void)makeDirs(dataDir);
  }

  // The guard is taken before the log is opened so that a second instance appends
  // to the log instead of emptying the running instance's; its outcome is acted on
  // in step 8 as before.
  platform::InstanceLock guard = platform::acquireInstanceLock(kInstanceLockName);
  const bool second = guard.result == platform::InstanceLock::Result::AlreadyRunning;

  // 3-5. Log and banner.
  setupLogging(dataDir, /*truncate=*/!second);
  logLine("=== Lumora (Linux 原生版) 启动 ===");
  logf("数据目录: {}", dataDir);

  // 6. Embedded trees.
  std::string treeErr;
  auto webRoot = EmbeddedTree::open(linkedPack(), "web", &treeErr);
  if (!webRoot) fatalf("内嵌资源损坏: {}", treeErr);
  auto nextRoot = EmbeddedTree::open(linkedPack(), "next", &treeErr);
  if (!nextRoot) fatalf("内嵌新界面资源损坏: {}", treeErr);

  // 7. Data root.
  if (auto err = initDataRoot(dataDir))
    logf("初始化数据目录失败（新界面可能不可用）: {}", *err);
  else
    logf("数据根目录: {}", dataRoot);

  // 8. Single instance.
  if (second) {
    logLine("检测到已有实例在运行，本次退出。");
    std::cout << "Lumora已在运行中。\n";
    exitNow(0);
  }
  if (guard.result == platform::InstanceLock::Result::Failed) {
    logf("创建互斥体失败，跳过单实例检查: {}", guard.error);
  }

  // 9. Migration.
  if (!opts.noMigrate) migrateIndexedDB();

  // 10-12. Port.
  Listener listener = listenLoopback(opts.port);
  if (!listener.service) fatalf("没有可用端口: {}", listener.error);
  const std::string serviceURL = fmt::format("http://{}:{}/", kLoopbackHost, listener.port);
  logf("本地服务: {}", serviceURL);
  if (listener.port != kHomePort) {
    logf("警告：未能在 3210 启动，页面 origin 变为端口 {}，可能与已有数据不在同一站点。",
         listener.port);
  }

  // 13. Serve on a background worker.
  HttpService* service = listener.service.release();  // lives until the process ends
  service->setHandler(newRouter(*webRoot, *nextRoot, listener.port));
  std::thread([service] {
    if (auto err = service->serve()) logf("服务退出: {}", *err);
  }).detach();

  // 14. serve-only.
  if (opts.serveOnly) {
    logLine("serve-only 模式，服务常驻。");
    platform::runUiLoopForever();
  }

  // 15-17. Window.
  auto iconTree = EmbeddedTree::open(linkedPack(), "icon", &treeErr);
  platform::WindowOptions wo;
  wo.debug = opts.debug;
  wo.userDataDir = joinPath(dataDir, "WebView2");
  wo.keepFocus = true;
  wo.title = "Lumora";
  wo.width = 1440;
  wo.height = 900;
  wo.center = true;
  if (iconTree) {
    for (const char* size : {"256", "128", "64", "48", "32", "24", "16"}) {
      if (auto f = iconTree->file(fmt::format("lumora-{}.png", size)))
        wo.iconPNGs.push_back(f->data);
    }
  }
  std::unique_ptr<platform::Window> window = platform::Window::create(wo);
  if (!window) fatalLine("创建 WebView2 窗口失败（确认已安装 WebView2 运行时）");
  ownerWindow = window->handle();
  window->setMinSize(960, 640);

  // 18. Navigate and run.
  std::string ui = opts.ui;
  if (!ui.empty() && ui[0] == '/') ui.erase(0, 1);
  const std::string pageURL = serviceURL + ui;
  logf("窗口打开: {}", pageURL);
  window->navigate(pageURL);
  window->run();

  // 19. Closed.
  logLine("窗口已关闭，退出。");
  window->destroy();
  exitNow(0);
}
