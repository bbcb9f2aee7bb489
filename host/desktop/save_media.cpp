#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/log.h"
#include "desktop/desktop.h"
#include "desktop/multipart.h"
#include "desktop/names.h"
#include "desktop/save_dirs.h"

namespace lumora {
namespace {

// Upload bytes a request keeps in memory before its file part goes to a temporary
// file (only when the target folder is not known yet). Small, so that concurrent
// uploads stay cheap; the spill costs one temporary file.
constexpr size_t kMaxMemoryBytes = 8 * 1024 * 1024;
// Text fields are an id and a name; bodies with huge text fields are refused.
constexpr size_t kMaxFieldBytes = 10 * 1024 * 1024;
constexpr size_t kCopyChunk = 1024 * 1024;
constexpr const char* kFallbackName = "lumora-media";

std::optional<std::string> writeAll(int fd, const char* p, size_t n, const std::string& where) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return osError("write", where, errno);
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return std::nullopt;
}

// An unnamed file in `dir`: it vanishes when closed, so an upload that breaks off at
// any point, even with the process, leaves nothing behind.
int openUnnamedFile(const std::string& dir) {
  return ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

std::string systemTempFolder() {
  std::error_code ec;
  auto p = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : p.string();
}

// The bytes of the uploaded file: in memory while small, else in a temporary file,
// which is created right in the target folder when that is already known, so the
// finished upload only needs a name there instead of a second copy.
class Upload {
 public:
  Upload() = default;
  Upload(const Upload&) = delete;
  Upload& operator=(const Upload&) = delete;
  ~Upload() {
    if (fd_ >= 0) ::close(fd_);
  }

  void preferFolder(std::string folder) { folder_ = std::move(folder); }

  bool write(const char* p, size_t n) {
    if (fd_ < 0 && !folder_.empty() && !triedFolder_) {
      triedFolder_ = true;
      fd_ = openUnnamedFile(folder_);
      if (fd_ >= 0) where_ = folder_;
    }
    if (fd_ < 0) {
      if (mem_.size() + n <= kMaxMemoryBytes) {
        mem_.append(p, n);
        size_ += n;
        return true;
      }
      if (!spill()) return false;
    }
    // Reads arrive a few KiB at a time; they reach the file in large writes.
    if (pending_.size() + n > kCopyChunk && !flush()) return false;
    if (n >= kCopyChunk) {
      if (auto err = writeAll(fd_, p, n, where_)) {
        error_ = *err;
        return false;
      }
    } else {
      pending_.append(p, n);
    }
    size_ += n;
    return true;
  }

  // Writes out what is still buffered; false (with error()) when that fails.
  bool flush() {
    if (fd_ < 0 || pending_.empty()) return true;
    if (auto err = writeAll(fd_, pending_.data(), pending_.size(), where_)) {
      error_ = *err;
      return false;
    }
    pending_.clear();
    return true;
  }

  uint64_t size() const { return size_; }
  const std::string& error() const { return error_; }

  struct Placed {
    std::string path;
    std::string createError;  // no file was made
    std::string copyError;    // the file was made but not completed
  };

  // Gives the bytes a free numbered name of `name` in `folder`. Every name is taken
  // exclusively, so concurrent saves never share a file and nothing is overwritten.
  Placed place(const std::string& folder, std::string_view name) {
    // A temporary file on the target's file system only needs a name there.
    bool canLink = fd_ >= 0;
    for (int n = 1; n <= kMaxNameNumber; ++n) {
      std::string candidate = numberedPath(folder, name, n);
      if (!pathIsFree(candidate)) continue;
      if (canLink) {
        std::string self = fmt::format("/proc/self/fd/{}", fd_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          return {candidate, {}, {}};
        }
        if (errno == EEXIST) continue;
        canLink = false;  // another file system, a named temporary, no /proc: copy instead
      }
      int out = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (out < 0) {
        if (errno == EEXIST) continue;
        return {{}, osError("open", candidate, errno), {}};
      }
      std::optional<std::string> err = copyInto(out, candidate);
      if (::close(out) != 0 && !err) err = osError("close", candidate, errno);
      return {candidate, {}, err.value_or("")};
    }
    return {{}, fmt::format("{} 的编号已用到 {}，没有可用的文件名", name, kMaxNameNumber), {}};
  }

 private:
  bool spill() {
    where_ = systemTempFolder();
    fd_ = openUnnamedFile(where_);
    if (fd_ < 0) {
      // File systems without unnamed files: a named one, unlinked at once.
      std::string tmpl = joinPath(where_, "lumora-upload-XXXXXX");
      fd_ = ::mkostemp(tmpl.data(), O_CLOEXEC);
      if (fd_ < 0) {
        error_ = osError("open", tmpl, errno);
        return false;
      }
      ::unlink(tmpl.c_str());
    }
    if (auto err = writeAll(fd_, mem_.data(), mem_.size(), where_)) {
      error_ = *err;
      return false;
    }
    std::string().swap(mem_);
    return true;
  }

  std::optional<std::string> copyInto(int out, const std::string& target) {
    if (fd_ < 0) return writeAll(out, mem_.data(), mem_.size(), target);
    loff_t in = 0;
    for (;;) {
      // In the kernel where it can; read and write where it can't.
      ssize_t n = ::copy_file_range(fd_, &in, out, nullptr, kCopyChunk * 64, 0);
      if (n == 0) return std::nullopt;
      if (n > 0) continue;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return osError("write", target, errno);
      }
      break;
    }
    std::vector<char> buf(kCopyChunk);
    for (;;) {
      ssize_t r = ::pread(fd_, buf.data(), buf.size(), in);
      if (r < 0) {
        if (errno == EINTR) continue;
        return osError("read", where_, errno);
      }
      if (r == 0) return std::nullopt;
      if (auto err = writeAll(out, buf.data(), static_cast<size_t>(r), target)) return err;
      in += r;
    }
  }

  std::string folder_;
  bool triedFolder_ = false;
  std::string mem_;
  std::string pending_;
  int fd_ = -1;
  std::string where_;
  uint64_t size_ = 0;
  std::string error_;
};

// Reads the request body as it arrives. httplib would run its own (slow, byte by
// byte) multipart parser on any body whose type says multipart; the type is hidden
// from it for the duration of the read so the bytes come through untouched.
bool readRawBody(Exchange& ex, const std::function<bool(const char*, size_t)>& receiver) {
  if (ex.reader == nullptr) return true;  // no body at all
  if (ex.bodyConsumed) return false;
  ex.bodyConsumed = true;
  auto& headers = const_cast<httplib::Request&>(ex.req).headers;
  std::vector<std::string> saved;
  for (auto it = headers.find("Content-Type"); it != headers.end();
       it = headers.find("Content-Type")) {
    saved.push_back(std::move(it->second));
    headers.erase(it);
  }
  bool ok = (*ex.reader)([&](const char* data, size_t n) { return receiver(data, n); });
  for (auto& v : saved) headers.emplace("Content-Type", std::move(v));
  return ok;
}

enum class PartKind { Field, File, Skip };

}  // namespace

void handleSaveMedia(Exchange& ex) {
  if (ex.method() != "POST") {
    writeErr(ex, 405, kErrMethod);
    return;
  }
  const SaveDirs table = loadSaveDirs();
  auto folderOf = [&](const std::string& projectId) {
    auto it = table.find(projectId);
    return it == table.end() ? std::string() : it->second;
  };

  std::vector<std::pair<std::string, std::string>> fields;
  // A query parameter wins over a form field of the same name; the first field wins
  // over later ones.
  auto value = [&](const std::string& key) {
    if (ex.req.has_param(key)) return ex.req.get_param_value(key);
    for (const auto& [k, v] : fields) {
      if (k == key) return v;
    }
    return std::string();
  };

  Upload upload;
  bool haveFile = false;
  std::string partFileName;
  PartKind part = PartKind::Skip;
  size_t fieldBytes = 0;
  bool fieldsTooLarge = false;

  std::string parseErr;
  std::optional<std::string> boundary =
      multipartBoundary(ex.req.get_header_value("Content-Type"), &parseErr);
  if (boundary) {
    MultipartReader form(
        *boundary,
        [&](const MultipartPart& header) {
          if (header.filename.empty()) {
            part = PartKind::Field;
            fields.emplace_back(header.name, std::string());
          } else if (header.name == "file" && !haveFile) {
            part = PartKind::File;
            haveFile = true;
            partFileName = header.filename;
            // The studio sends projectId before the file: write straight into its folder.
            std::string folder = folderOf(value("projectId"));
            if (!folder.empty() && isDirectory(folder)) upload.preferFolder(folder);
          } else {
            part = PartKind::Skip;
          }
          return true;
        },
        [&](const char* data, size_t n) {
          switch (part) {
            case PartKind::Field:
              fieldBytes += n;
              if (fieldBytes > kMaxFieldBytes) {
                fieldsTooLarge = true;
                return false;
              }
              fields.back().second.append(data, n);
              return true;
            case PartKind::File:
              return upload.write(data, n);
            case PartKind::Skip:
              return true;
          }
          return false;
        });
    bool ok = readRawBody(ex, [&](const char* data, size_t n) { return form.feed(data, n); }) &&
              form.finish();
    if (!ok) {
      // The rest of the body stays unread; the connection can't carry another request.
      ex.res.set_header("Connection", "close");
      if (!upload.error().empty()) {
        writeErr(ex, 500, "写入中断: " + upload.error());
        return;
      }
      if (fieldsTooLarge)
        parseErr = "multipart: message too large";
      else if (!form.error().empty())
        parseErr = form.error();
      else
        parseErr = "multipart: 读取请求体失败";
    }
  }
  if (!parseErr.empty()) {
    writeErr(ex, 400, "解析上传内容失败: " + parseErr);
    return;
  }

  const std::string folder = folderOf(value("projectId"));
  if (folder.empty()) {
    writeErr(ex, 400, "这个画布还没有设置保存目录");
    return;
  }
  if (!isDirectory(folder)) {
    writeErr(ex, 400, "保存目录已不存在: " + folder);
    return;
  }
  if (!haveFile) {
    writeErr(ex, 400, "没有收到文件");
    return;
  }
  std::string name = safeFileName(value("name"));
  if (name.empty()) name = safeFileName(partFileName);
  if (name.empty()) name = kFallbackName;

  if (!upload.flush()) {
    writeErr(ex, 500, "写入中断: " + upload.error());
    return;
  }
  Upload::Placed placed = upload.place(folder, name);
  if (placed.path.empty()) {
    writeErr(ex, 500, "写入失败: " + placed.createError);
    return;
  }
  if (!placed.copyError.empty()) {
    writeErr(ex, 500, "写入中断: " + placed.copyError);
    return;
  }
  logf("已保存到项目目录: {} ({} 字节)", placed.path, upload.size());
  writeJSON(ex, 200, json{{"bytes", upload.size()}, {"ok", true}, {"path", placed.path}});
}

}  // namespace lumora
