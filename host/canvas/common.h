// Helpers shared by the canvas back end's stores.
#pragma once

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/json.h"

namespace lumora {

// A value or the reason there is none.
template <typename T>
struct Result {
  std::optional<T> value;
  std::string error;

  static Result fail(std::string why) { return Result{std::nullopt, std::move(why)}; }
  explicit operator bool() const { return value.has_value(); }
};

// Removes leading and trailing white space, Unicode spaces included (an
// ideographic space typed with a Chinese input method is white space too).
std::string_view trimWhiteSpace(std::string_view s);

int64_t nowMillis();

// The member of `obj` that a name picks the way request bodies are read: an exact
// match wins over one differing only in ASCII case; among equals the later one wins.
template <typename J>
J* findMember(J& obj, std::string_view name) {
  if (!obj.is_object()) return nullptr;
  auto fold = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) !=
          std::tolower(static_cast<unsigned char>(b[i])))
        return false;
    return true;
  };
  J* chosen = nullptr;
  bool exact = false;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (it.key() == name) {
      chosen = &it.value();
      exact = true;
    } else if (!exact && fold(it.key(), name)) {
      chosen = &it.value();
    }
  }
  return chosen;
}

// Reads a JSON integer the way request bodies are read (an integral float counts).
std::optional<int64_t> jsonInteger(const ordered_json& v);

}  // namespace lumora
