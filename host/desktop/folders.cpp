#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "core/data_root.h"
#include "core/log.h"
#include "desktop/desktop.h"
#include "desktop/names.h"
#include "platform/file_explorer.h"
#include "platform/folder_picker.h"

namespace lumora {
namespace {
constexpr const char* kDefaultPickerTitle = "选择保存目录";
}  // namespace

void handlePickFolder(Exchange& ex) {
  if (ex.method() != "POST") {
    writeErr(ex, 405, kErrMethod);
    return;
  }
  // The body is optional: a missing or malformed one just leaves the title empty.
  std::string body, title;
  if (ex.readBody(body) && !body.empty()) {
    std::string decoded;
    if (decodeJSONBody(body, {{"title", &decoded}})) title = decoded;
  }
  title = trimSpace(title);
  if (title.empty()) title = kDefaultPickerTitle;
  if (title.find('\0') != std::string::npos) {
    writeErr(ex, 500, std::strerror(EINVAL));
    return;
  }
  platform::FolderPick pick = platform::pickFolder([] { return ownerWindow; }, title);
  if (!pick.error.empty()) {
    writeErr(ex, 500, pick.error);
    return;
  }
  writeJSON(ex, 200, json{{"canceled", pick.path.empty()}, {"path", pick.path}});
}

void handleOpenFolder(Exchange& ex) {
  if (ex.method() != "POST") {
    writeErr(ex, 405, kErrMethod);
    return;
  }
  std::string body, path;
  if (!ex.readBody(body) || !decodeJSONBody(body, {{"path", &path}})) {
    writeErr(ex, 400, kErrBadJSON);
    return;
  }
  path = trimSpace(path);
  if (path.empty()) {
    writeErr(ex, 400, "路径为空");
    return;
  }
  struct stat st {};
  // A NUL would cut the path short and name a different file.
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) {
    writeErr(ex, 404, "路径不存在: " + path);
    return;
  }
  std::error_code ec;
  std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) absolute = path;
  bool isFolder = S_ISDIR(st.st_mode);
  // The file manager may take a while to come up; the page is not kept waiting.
  std::thread([absolute, isFolder] {
    if (auto err = platform::showInFileManager(absolute, !isFolder))
      logf("打开文件管理器失败: {}", *err);
  }).detach();
  writeJSON(ex, 200, json{{"ok", true}});
}

}  // namespace lumora
