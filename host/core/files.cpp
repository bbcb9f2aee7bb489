/*
 * Implements path joining, folder creation, whole-file reads and atomic file replacement with
 * POSIX calls, plus two small std::filesystem checks. joinPath joins its elements with the
 * separator and cleans the result through cleanJoined. writeFileAtomic writes a uniquely named
 * temporary next to the target and renames it over the target. Failures come back as osError text,
 * and the std::filesystem calls take an error_code so they do not throw.
 */
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include <fmt/format.h>

namespace lumora {
namespace fs = std::filesystem;

namespace {
#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// '/' counts as a separator on every platform, so on Windows both kinds come out as backslashes.
bool isSep(char c) { return c == '/' || c == kSep; }

// Cleans separators and "." elements; ".." is kept as written.
std::string cleanJoined(std::string_view p) {
  std::string out;
  out.reserve(p.size());
  size_t i = 0;
  // Example: "a//b/./c/" gives "a/b/c": the doubled separator collapses, the middle "." is
  // dropped, and the trailing separator goes after the loop. A final "." also removes the
  // separator before it, so "a/." gives "a", while "/." stays "/".
  while (i < p.size()) {
    if (isSep(p[i])) {
      if (out.empty() || out.back() != kSep) out.push_back(kSep);
      ++i;
      continue;
    }
    size_t j = i;
    while (j < p.size() && !isSep(p[j])) ++j;
    std::string_view elem = p.substr(i, j - i);
    if (elem != ".")
      out.append(elem);
    else if (!out.empty() && out.back() == kSep && j >= p.size() && out.size() > 1)
      out.pop_back();
    i = j;
  }
  if (out.size() > 1 && out.back() == kSep) out.pop_back();
  // An empty result, as from ".", becomes ".".
  return out.empty() ? std::string(".") : out;
}
}  // namespace

std::string joinPath(std::string_view a, std::string_view b) {
  std::string s(a);
  s.push_back(kSep);
  s.append(b);
  return cleanJoined(s);
}

std::string joinPath(std::string_view a, std::string_view b, std::string_view c) {
  return joinPath(joinPath(a, b), c);
}

std::string osError(std::string_view op, std::string_view path, int err) {
  return fmt::format("{} {}: {}", op, path, std::strerror(err));
}

std::optional<std::string> makeDirs(const std::string& path) {
  std::error_code ec;
  // An existing folder returns at once, without walking the path.
  if (fs::is_directory(path, ec)) return std::nullopt;
  // Walk down from the first missing ancestor so the error names the element that failed.
  fs::path p(path);
  fs::path cur;
  for (const auto& part : p) {
    cur /= part;
    // An empty element comes from a trailing separator and is skipped.
    if (part.empty()) continue;
    struct stat st {};
    if (::stat(cur.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return fmt::format("mkdir {}: not a directory", cur.string());
      continue;
    }
    // EEXIST is accepted because another process or thread may create the same folder between stat
    // and mkdir.
    if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
      return osError("mkdir", cur.string(), errno);
  }
  return std::nullopt;
}

std::string executableDir() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  // Without /proc/self/exe, the current working folder is used. If that also fails, the result is
  // an empty string.
  if (ec) return fs::current_path(ec).string();
  return exe.parent_path().string();
}

std::optional<std::string> readFile(const std::string& path, std::string* err) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (err) *err = osError("open", path, errno);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  // Reads in 64 KiB chunks until end of file and retries reads interrupted by a signal. The
  // descriptor is closed on every exit path.
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (err) *err = osError("read", path, errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<std::string> writeFileAtomic(const std::string& path, std::string_view data,
                                           int mode) {
  fs::path target(path);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // Each thread has its own generator, so no lock is needed. Its 64-bit output gives the 16 hex
  // digits of the temporary name: "/d/p.json" is first written as "/d/.p.json.<16 hex
  // digits>.tmp".
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string tmp;
  int fd = -1;
  // O_EXCL never opens an existing file. A name clash retries with a new random name up to 16
  // times, and any other open error returns at once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = (dir / fmt::format(".{}.{:016x}.tmp", target.filename().string(), rng())).string();
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return osError("open", tmp, errno);
  }
  if (fd < 0) return osError("open", tmp, EEXIST);
  // Closes and removes the temporary when a step fails after it was opened, so no temporary file
  // is left behind.
  auto fail = [&](std::string_view op, int e) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::optional<std::string>(osError(op, tmp, e));
  };
  // umask may have narrowed the mode; owner-only files must stay owner-only, others as asked.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail("chmod", errno);
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    off += static_cast<size_t>(n);
  }
  // The data is flushed before the rename, so the target name never points at content that is not
  // yet on disk.
  if (::fsync(fd) != 0) return fail("fsync", errno);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return osError("close", tmp, e);
  }
  // The temporary sits in the target's folder, so the rename stays on one file system. A failed
  // rename removes the temporary and leaves the target unchanged.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return osError("rename", path, e);
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The folder sync is best effort, and its failures are ignored.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return std::nullopt;
}

std::FILE* openLogFile(const std::string& path, bool truncate) {
  // O_APPEND makes every write land at the current end, so two instances writing the same log do
  // not overwrite each other. The 0666 mode is still narrowed by the umask.
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_APPEND | (truncate ? O_TRUNC : 0);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "a");
  // If fdopen fails, the descriptor is closed here because no FILE owns it.
  if (f == nullptr) ::close(fd);
  return f;
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool pathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace lumora
