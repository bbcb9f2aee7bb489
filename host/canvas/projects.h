// The canvas projects: one JSON file per project in the data root.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/common.h"

namespace lumora {

struct Project {
  std::string id;
  std::string name;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  // The page's canvas document, member order kept; absent when empty.
  std::optional<ordered_json> canvas;
};

// The canvas of a new project, in this exact text.
inline constexpr std::string_view kDefaultCanvas =
    R"({"nodes":[],"connections":[],"view":{"x":0,"y":0,"scale":1}})";
inline constexpr std::string_view kUnnamedCanvas = "未命名画布";

// 1 to 64 bytes of A-Z, a-z, 0-9, "_" and "-".
bool isValidProjectID(std::string_view id);
// "p", the milliseconds, then their last three digits again.
std::string projectIDFor(int64_t millis);

// A project record read from a decoded JSON value; nothing when a member has the
// wrong type or the value is not an object.
std::optional<Project> projectFromJSON(const ordered_json& value);
// The file's text: members in their fixed order, two-space indent, no final newline.
std::string projectFileText(const Project& p);

// Every readable project file of the folder in file-name order, without canvas.
std::vector<Project> listProjects();
Result<Project> readProject(std::string_view id);
std::optional<std::string> writeProject(const Project& p);
// Writes a new project under the first free id from its creation time on; never
// replaces an existing file. Returns the record as written.
Result<Project> createProject(std::string name, int64_t millis);

}  // namespace lumora
