/*
 * Copies the IndexedDB data of one fixed origin from the data folder into the window's profile, at
 * most once. migrateIndexedDB first checks that the source marker part exists and the target
 * marker does not. It copies each existing part with copyTree into a staging folder inside the
 * target, then renames the parts into place with the marker part last. copyTree walks folders
 * recursively in name order and copies files with copyFile, and errors are returned as osError
 * text and logged.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data_root.h"
#include "core/files.h"
#include "core/log.h"
#include "desktop/desktop.h"

namespace lumora {
namespace {

constexpr const char* kOriginFolder = "http_127.0.0.1_3210.indexeddb";
// Placed last: its presence is what tells later starts the migration is done.
constexpr const char* kMarkerSuffix = ".leveldb";
// The marker suffix is in this list too, so the marker is copied as one of the parts. This order
// decides only the copy order, not the order in which parts are placed.
constexpr std::array<const char*, 2> kSuffixes = {".leveldb", ".blob"};

std::optional<std::string> copyFile(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return osError("open", from, errno);
  // An existing file is truncated. The new file's mode is 0666 narrowed by the umask, not the
  // source file's mode.
  int out = ::open(to.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    int e = errno;
    ::close(in);
    return osError("open", to, e);
  }
  std::optional<std::string> err;
  // Uses a 1 MiB buffer. A short write continues from the offset reached, and EINTR is retried for
  // both read and write.
  std::vector<char> buf(1 << 20);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = osError("read", from, errno);
      break;
    }
    if (n == 0) break;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf.data() + off, static_cast<size_t>(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        err = osError("write", to, errno);
        break;
      }
      off += w;
    }
    // A write error only leaves the inner loop, so it is checked here to stop reading as well.
    if (err) break;
  }
  ::close(in);
  // A close error is reported only when no earlier error was recorded.
  if (::close(out) != 0 && !err) err = osError("close", to, errno);
  return err;
}

std::optional<std::string> copyTree(const std::string& from, const std::string& to) {
  struct stat st {};
  // stat follows symbolic links, so a link is copied as whatever it points to.
  if (::stat(from.c_str(), &st) != 0) return osError("stat", from, errno);
  if (!S_ISDIR(st.st_mode)) return copyFile(from, to);
  if (auto err = makeDirs(to)) return err;
  DIR* dir = ::opendir(from.c_str());
  if (dir == nullptr) return osError("open", from, errno);
  std::vector<std::string> names;
  // errno is cleared so that a nonzero value after readdir returns null means a read error rather
  // than the end of the folder.
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  int readErr = errno;
  ::closedir(dir);
  if (readErr != 0) return osError("readdirent", from, readErr);
  // Entries are sorted so they are copied in a fixed order. The first error stops the whole copy.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (auto err = copyTree(joinPath(from, name), joinPath(to, name))) return err;
  }
  return std::nullopt;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

void removeTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace

void migrateIndexedDB() {
  const std::string sourceBase = joinPath(dataDir, "IndexedDB", kOriginFolder);
  const std::string target =
      joinPath(joinPath(dataDir, "WebView2", "EBWebView"), "Default", "IndexedDB");
  const std::string marker = joinPath(target, std::string(kOriginFolder) + kMarkerSuffix);

  if (!exists(sourceBase + kMarkerSuffix)) {
    logf("未发现可迁移的 Electron 数据（{}），跳过", sourceBase + kMarkerSuffix);
    return;
  }
  if (exists(marker)) {
    logf("目标已存在，跳过迁移: {}", marker);
    return;
  }
  if (auto err = makeDirs(target)) {
    logf("建目录失败 {}: {}", target, *err);
    return;
  }

  // Parts are copied into a staging folder next to their place and moved in only
  // when whole, the marker part last: a copy that breaks off (crash, power loss)
  // leaves no marker, so the next start copies again instead of keeping half a database.
  const std::string staging = joinPath(target, std::string(".") + kOriginFolder + ".migrating");
  // Leftovers of an interrupted run are cleared first, so staging holds only this run's copies.
  removeTree(staging);
  if (auto err = makeDirs(staging)) {
    logf("建目录失败 {}: {}", staging, *err);
    return;
  }
  struct Part {
    std::string source, staged, final;
  };
  std::vector<Part> copied;
  for (const char* suffix : kSuffixes) {
    std::string name = std::string(kOriginFolder) + suffix;
    Part p{sourceBase + suffix, joinPath(staging, name), joinPath(target, name)};
    // A missing part is skipped. A failed copy is logged and skipped, and its partial copy stays
    // in staging until the removal at the end.
    if (!exists(p.source)) continue;
    if (auto err = copyTree(p.source, p.staged)) {
      logf("迁移失败 {} -> {}: {}", p.source, p.final, *err);
      continue;
    }
    copied.push_back(std::move(p));
  }
  // stable_partition moves the marker part behind every other part and keeps the others' order, so
  // the marker appears only after the other parts are in place.
  std::stable_partition(copied.begin(), copied.end(),
                        [](const Part& p) { return !p.final.ends_with(kMarkerSuffix); });
  int count = 0;
  for (const Part& p : copied) {
    // A part left in place by an attempt that stopped before its marker was placed.
    removeTree(p.final);
    // Staging lies inside target, so each rename stays on one file system.
    if (::rename(p.staged.c_str(), p.final.c_str()) != 0) {
      logf("迁移失败 {} -> {}: {}", p.source, p.final, osError("rename", p.staged, errno));
      continue;
    }
    ++count;
  }
  // Removes whatever is left in staging, such as failed partial copies.
  removeTree(staging);
  logf("已迁移 {} 个 IndexedDB 目录到 {}", count, target);
  if (count > 0) {
    logf(
        "注意：Linux 版窗口使用 WebKitGTK，它的浏览器数据格式与 Chromium 不同，不会读取刚迁移的 "
        "IndexedDB 数据；"
        "旧数据仍完整保留在 {}",
        joinPath(dataDir, "IndexedDB"));
  }
}

}  // namespace lumora
