// JSON as the service writes and reads it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumora {

using json = nlohmann::json;
// JSON whose objects keep their members in the order read (stored documents).
using ordered_json = nlohmann::ordered_json;

// Compact JSON, members in byte order of their names, "<", ">", "&", U+2028 and
// U+2029 escaped, invalid UTF-8 as U+FFFD, followed by one line break.
std::string toJSONText(const json& value);
// The same text for a document whose own member order is kept as it stands.
std::string toJSONText(const ordered_json& value);

// Escapes "<", ">", "&", U+2028 and U+2029 in JSON text, which pages could misread
// in script or markup.
std::string escapeForPage(const std::string& jsonText);

// Two-space-indented JSON for the data root's files (no trailing escapes needed there).
std::string toFileJSON(const json& value);

// One expected member of a request body. `present` (optional) is set when the
// member occurred with a non-null value.
struct JSONField {
  std::string_view name;
  std::variant<std::string*, bool*, int64_t*, double*, json*> target;
  bool* present = nullptr;
};

// Decodes the first JSON value of `body` into `fields`: names match without regard
// to case, unknown members are ignored, the later of two duplicates wins, and a
// wrong member type, an empty body or malformed JSON fail (returns false).
// A JSON null leaves the target as it was.
bool decodeJSONBody(std::string_view body, const std::vector<JSONField>& fields);

// Reads only the first JSON value of `body`; nothing when it is empty or malformed.
std::optional<json> parseFirstJSONValue(std::string_view body);

}  // namespace lumora
