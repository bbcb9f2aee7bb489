/*
 * Serves the per-project save-folder table over HTTP: GET looks up one project's folder, and POST
 * sets or clears it after checking that the folder exists. The table is a JSON object mapping
 * project id to path, kept in one file. loadSaveDirsLocked decodes that file, writeSaveDirs
 * encodes and replaces it, and saveDirsMu serialises each read-modify-write so two posts cannot
 * drop each other's change. A file that does not decode reads as an empty table; on the next post
 * it is renamed aside before the new table is written.
 */
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "core/data_root.h"
#include "core/files.h"
#include "core/log.h"
#include "desktop/desktop.h"
#include "desktop/names.h"
#include "desktop/save_dirs.h"

namespace lumora {

// Guards the table file. loadSaveDirs takes it itself, while loadSaveDirsLocked expects the caller
// to hold it from the load through the write.
std::mutex saveDirsMu;

namespace {

// A free name next to the table for keeping an undecodable file aside.
std::string asidePath(const std::string& path) {
  // uniquePath gets the table's folder and a name stamped with local time to the second.
  // handlePost treats an empty result as having no free name.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return uniquePath(std::filesystem::path(path).parent_path().string(),
                    fmt::format("save-dirs.corrupt-{}.json", stamp));
}

// An unknown projectId still answers 200, with an empty path rather than an error.
void handleGet(Exchange& ex) {
  std::string id = ex.req.get_param_value("projectId");
  SaveDirs table = loadSaveDirs();
  auto it = table.find(id);
  writeJSON(ex, 200, json{{"path", it == table.end() ? std::string() : it->second}});
}

// Both fields start empty and decodeJSONBody leaves absent members untouched, so a body without
// projectId uses the empty string as the key.
void handlePost(Exchange& ex) {
  std::string body, projectId, path;
  if (!ex.readBody(body) || !decodeJSONBody(body, {{"projectId", &projectId}, {"path", &path}})) {
    writeErr(ex, 400, kErrBadJSON);
    return;
  }
  // Held from the load to the write, so the table written is the one just read plus this change.
  std::lock_guard lock(saveDirsMu);
  bool corrupt = false;
  // corrupt becomes true only when the file exists but does not decode; the table is then empty.
  SaveDirs table = loadSaveDirsLocked(&corrupt);
  // Trimmed before the check, so a path of only spaces clears the binding instead of failing the
  // directory test.
  path = trimSpace(path);
  if (!path.empty()) {
    if (!isDirectory(path)) {
      // Returns before anything reaches the file.
      writeErr(ex, 400, "目录不存在: " + path);
      return;
    }
    table[projectId] = path;
  } else {
    // Erasing an id that is not bound is harmless, and the file is still rewritten.
    table.erase(projectId);
  }
  if (corrupt) {
    // The next write replaces the file; keep the old bytes so no binding is lost unseen.
    std::string aside = asidePath(saveDirsPath());
    // The damaged file must be moved before writing. If the move fails, nothing is written and the
    // file stays in place for the next attempt.
    if (aside.empty() || ::rename(saveDirsPath().c_str(), aside.c_str()) != 0) {
      std::string err =
          aside.empty() ? std::string("no free name") : osError("rename", saveDirsPath(), errno);
      writeErr(ex, 500, "保存失败: " + err);
      return;
    }
    logf("损坏的保存目录表已另存为: {}", aside);
  }
  // writeSaveDirs returns an error text, or nothing on success.
  if (auto err = writeSaveDirs(table)) {
    writeErr(ex, 500, "保存失败: " + *err);
    return;
  }
  // Echoes the trimmed path, which is empty when the binding was cleared.
  writeJSON(ex, 200, json{{"ok", true}, {"path", path}});
}

}  // namespace

std::string encodeSaveDirs(const SaveDirs& table) {
  json obj = json::object();
  for (const auto& [id, path] : table) obj[id] = path;
  return escapeForPage(obj.dump(2, ' ', false, json::error_handler_t::replace));
}

// Accepts only an object whose members are all strings, or a bare null, which gives an empty
// table. Anything else fails, with the reason stored in err when err is given.
std::optional<SaveDirs> decodeSaveDirs(const std::string& text, std::string* err) {
  json value;
  try {
    // Parses the whole text, so trailing content is an error here, unlike in parseFirstJSONValue.
    value = json::parse(text);
  } catch (const json::exception& e) {
    if (err) *err = e.what();
    return std::nullopt;
  }
  SaveDirs table;
  if (value.is_null()) return table;
  if (!value.is_object()) {
    if (err) *err = fmt::format("JSON 顶层不是对象，而是 {}", value.type_name());
    return std::nullopt;
  }
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!it.value().is_string()) {
      if (err)
        *err = fmt::format("成员 {} 的值不是文本，而是 {}", it.key(), it.value().type_name());
      return std::nullopt;
    }
    table[it.key()] = it.value().get<std::string>();
  }
  return table;
}

SaveDirs loadSaveDirsLocked(bool* corrupt) {
  // When readFile yields nothing, the table is empty and corrupt is left untouched.
  auto text = readFile(saveDirsPath());
  if (!text) return {};
  std::string err;
  auto table = decodeSaveDirs(*text, &err);
  if (!table) {
    logf("保存目录表损坏，已忽略: {}", err);
    // corrupt is only ever set, never cleared, so callers must start it at false.
    if (corrupt) *corrupt = true;
    return {};
  }
  return *table;
}

SaveDirs loadSaveDirs() {
  std::lock_guard lock(saveDirsMu);
  return loadSaveDirsLocked();
}

std::optional<std::string> writeSaveDirs(const SaveDirs& table) {
  return writeFileAtomic(saveDirsPath(), encodeSaveDirs(table), 0644);
}

// Any method other than GET or POST gets 405.
void handleSavePath(Exchange& ex) {
  if (ex.method() == "GET")
    handleGet(ex);
  else if (ex.method() == "POST")
    handlePost(ex);
  else
    writeErr(ex, 405, kErrMethod);
}

}  // namespace lumora
