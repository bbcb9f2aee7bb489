/*
 * Stores each canvas project as one JSON file named '<id>.json' in the projects folder and serves
 * the project routes. Ids come from the creation time in milliseconds and are claimed with an
 * exclusive create, so two creations never share a file, and each write replaces the whole file
 * through writeFileAtomic. Reading goes through projectFromJSON, which accepts missing or null
 * members but rejects wrong types, and writing goes through projectFileText. Ids taken from
 * request paths or stored records pass isValidProjectID before they name a file.
 */
#include "canvas/projects.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "canvas/canvas.h"
#include "core/data_root.h"
#include "core/files.h"

namespace lumora {
namespace fs = std::filesystem;

namespace {

// Creations within one millisecond each need an id of their own; this bounds the
// search for a free one.
constexpr int kMaxIDAttempts = 1000;

// Callers pass only ids that isValidProjectID accepts or that projectIDFor made, so the path stays
// inside the folder.
std::string projectPath(std::string_view id) {
  return joinPath(projectsDir(), std::string(id) + ".json");
}

// Reads one JSON value from the start of the request body by stream extraction; any parse
// exception means nothing.
std::optional<ordered_json> parseFirstOrdered(std::string_view text) {
  std::istringstream in{std::string(text)};
  ordered_json value;
  try {
    in >> value;
  } catch (const ordered_json::exception&) {
    return std::nullopt;
  }
  return value;
}

std::string trimmed(std::string_view s) { return std::string(trimWhiteSpace(s)); }

}  // namespace

bool isValidProjectID(std::string_view id) {
  // Allows at most 64 ASCII letters, digits, '_' or '-', so an id holds neither '/' nor '.' and
  // always names a file directly in the folder.
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// The millisecond time followed by its last three digits: 1234 gives 'p1234234' and 5 gives
// 'p5005'. A negative time keeps its '-', and the digits use the absolute value.
std::string projectIDFor(int64_t millis) {
  int64_t rest = millis % 1000;
  if (rest < 0) rest = -rest;
  std::string id = fmt::format("p{}{:03d}", millis, rest);
  if (id.size() > 64) id.resize(64);
  return id;
}

std::optional<Project> projectFromJSON(const ordered_json& value) {
  Project p;
  // A null document reads as a project with every field at its default.
  if (value.is_null()) return p;
  if (!value.is_object()) return std::nullopt;
  auto text = [&](std::string_view name, std::string& out) {
    const ordered_json* v = findMember(value, name);
    // A missing or null member keeps its default, while a member of the wrong type rejects the
    // whole record.
    if (v == nullptr || v->is_null()) return true;
    if (!v->is_string()) return false;
    out = v->get<std::string>();
    return true;
  };
  auto number = [&](std::string_view name, int64_t& out) {
    const ordered_json* v = findMember(value, name);
    if (v == nullptr || v->is_null()) return true;
    auto n = jsonInteger(*v);
    if (!n) return false;
    out = *n;
    return true;
  };
  if (!text("id", p.id) || !text("name", p.name) || !number("createdAt", p.createdAt) ||
      !number("updatedAt", p.updatedAt))
    return std::nullopt;
  // The canvas is kept as whatever JSON it holds, without checking its shape.
  if (const ordered_json* c = findMember(value, "canvas"); c != nullptr && !c->is_null())
    p.canvas = *c;
  return p;
}

std::string projectFileText(const Project& p) {
  ordered_json doc = ordered_json::object();
  doc["id"] = p.id;
  doc["name"] = p.name;
  doc["createdAt"] = p.createdAt;
  doc["updatedAt"] = p.updatedAt;
  // A project without a canvas is written without that member.
  if (p.canvas) doc["canvas"] = *p.canvas;
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

namespace {

// When err is given, it is filled with the read error, the parser's message or 'not a project
// record'.
std::optional<Project> readProjectFile(const std::string& path, std::string* err) {
  auto text = readFile(path, err);
  if (!text) return std::nullopt;
  ordered_json doc;
  try {
    doc = ordered_json::parse(*text);
  } catch (const ordered_json::exception& e) {
    if (err) *err = e.what();
    return std::nullopt;
  }
  auto p = projectFromJSON(doc);
  if (!p && err) *err = "not a project record";
  return p;
}

}  // namespace

std::vector<Project> listProjects() {
  std::vector<Project> out;
  std::error_code ec;
  fs::directory_iterator it(projectsDir(), ec);
  if (ec) return out;
  std::vector<std::string> names;
  // An iteration error ends the scan with the names found so far, and a missing folder gives an
  // empty list.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code dec;
    if (it->is_directory(dec)) continue;
    std::string name = it->path().filename().string();
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
    names.push_back(std::move(name));
  }
  // Sorting by file name gives the list a stable order.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    auto p = readProjectFile(joinPath(projectsDir(), name), nullptr);
    if (!p) continue;
    // Only the metadata is listed; dropping each canvas keeps the list small.
    p->canvas.reset();
    out.push_back(std::move(*p));
  }
  return out;
}

Result<Project> readProject(std::string_view id) {
  std::string err;
  auto p = readProjectFile(projectPath(id), &err);
  if (!p) return Result<Project>::fail(err);
  return {std::move(p), {}};
}

std::optional<std::string> writeProject(const Project& p) {
  // The stored id names the file; one from a foreign file must not lead outside the folder.
  if (!isValidProjectID(p.id)) return fmt::format("invalid project id \"{}\"", p.id);
  return writeFileAtomic(projectPath(p.id), projectFileText(p), 0644);
}

Result<Project> createProject(std::string name, int64_t millis) {
  Project p;
  p.name = std::move(name);
  p.createdAt = millis;
  p.updatedAt = millis;
  p.canvas = ordered_json::parse(kDefaultCanvas);
  for (int attempt = 0; attempt < kMaxIDAttempts; ++attempt) {
    // Tries the time itself first, then each following millisecond: if 'p5005' is taken, attempt 1
    // tries projectIDFor(6), which is 'p6006'.
    p.id = projectIDFor(millis + attempt);
    std::string path = projectPath(p.id);
    // The name is claimed with an exclusive create, so a second creation in the
    // same millisecond moves on to the next id instead of replacing the first;
    // the content then arrives whole by rename.
    std::FILE* claim = std::fopen(path.c_str(), "wx");
    if (claim == nullptr) {
      // Only an existing file moves on to the next id; any other error ends the creation.
      if (errno == EEXIST) continue;
      return Result<Project>::fail(osError("open", path, errno));
    }
    std::fclose(claim);
    // The empty claimed file is replaced by the full record. If that fails, the claim is removed
    // so no empty record is left behind.
    if (auto err = writeFileAtomic(path, projectFileText(p), 0644)) {
      std::error_code ignored;
      fs::remove(path, ignored);
      return Result<Project>::fail(*err);
    }
    return {std::move(p), {}};
  }
  return Result<Project>::fail("no free project id");
}

void handleProjects(Exchange& ex) {
  const std::string& m = ex.method();
  if (m == "GET") {
    json list = json::array();
    for (const auto& p : listProjects()) {
      list.push_back(json{
          {"id", p.id}, {"name", p.name}, {"createdAt", p.createdAt}, {"updatedAt", p.updatedAt}});
    }
    writeJSON(ex, 200, json{{"projects", std::move(list)}});
    return;
  }
  if (m != "POST") {
    writeErr(ex, 405, kErrMethod);
    return;
  }
  std::string body;
  std::string name;
  // A missing or unreadable body just leaves the name empty.
  if (ex.readBody(body)) (void)decodeJSONBody(body, {{"name", &name}});
  // A blank name, including one made only of Unicode spaces, becomes the default name.
  name = trimmed(name);
  if (name.empty()) name = kUnnamedCanvas;
  auto created = createProject(name, nowMillis());
  if (!created) {
    writeErr(ex, 500, "创建失败: " + created.error);
    return;
  }
  writeJSON(ex, 200, json{{"id", created.value->id}, {"name", created.value->name}});
}

void handleProjectByID(Exchange& ex) {
  std::string_view id = ex.path;
  constexpr std::string_view kPrefix = "/api/projects/";
  // Drops the prefix's length without comparing it; what remains must pass as an id, which rules
  // out any further path element.
  id.remove_prefix(std::min(id.size(), kPrefix.size()));
  if (!isValidProjectID(id)) {
    writeErr(ex, 400, "项目 ID 非法");
    return;
  }
  const std::string& m = ex.method();
  if (m == "GET") {
    auto p = readProject(id);
    if (!p) {
      writeErr(ex, 404, "项目不存在");
      return;
    }
    // Members in name order; the canvas exactly as stored.
    ordered_json out = ordered_json::object();
    if (p.value->canvas) out["canvas"] = *p.value->canvas;
    out["createdAt"] = p.value->createdAt;
    out["id"] = p.value->id;
    out["name"] = p.value->name;
    out["updatedAt"] = p.value->updatedAt;
    ex.res.status = 200;
    ex.res.set_content(toJSONText(out), "application/json; charset=utf-8");
    return;
  }
  if (m == "PUT") {
    std::string body;
    std::optional<Project> received;
    if (ex.readBody(body)) {
      // The body is read with the same rules as a stored file, so a wrongly typed id or timestamp
      // rejects the request even though only name and canvas are used.
      if (auto doc = parseFirstOrdered(body)) received = projectFromJSON(*doc);
    }
    if (!received) {
      writeErr(ex, 400, kErrBadJSON);
      return;
    }
    auto stored = readProject(id);
    if (!stored) {
      writeErr(ex, 404, "项目不存在");
      return;
    }
    // Id and createdAt come from the stored record and the received id is ignored; updatedAt is
    // always the server's time.
    Project p = std::move(*stored.value);
    // A blank name keeps the stored one, and an absent or null canvas keeps the stored canvas.
    if (auto name = trimmed(received->name); !name.empty()) p.name = name;
    if (received->canvas) p.canvas = std::move(received->canvas);
    p.updatedAt = nowMillis();
    if (auto err = writeProject(p)) {
      writeErr(ex, 500, "保存失败: " + *err);
      return;
    }
    writeJSON(ex, 200, json{{"ok", true}, {"updatedAt", p.updatedAt}});
    return;
  }
  if (m == "DELETE") {
    std::error_code ec;
    // remove returns false when no file existed; that case and any error are both reported as a
    // missing project.
    if (!fs::remove(projectPath(id), ec) || ec) {
      writeErr(ex, 404, "项目不存在");
      return;
    }
    writeJSON(ex, 200, json{{"ok", true}});
    return;
  }
  writeErr(ex, 405, kErrMethod);
}

}  // namespace lumora
