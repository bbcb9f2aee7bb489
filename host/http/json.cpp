/*
 * Turns JSON values into reply text, and request bodies into typed fields. Reply text is compact,
 * with bad UTF-8 replaced, then passed through escapeForPage so it can sit inside a page's script
 * or markup. decodeJSONBody parses only the first value of a body. For each wanted field it picks
 * the matching member, preferring an exact-case match, and assign checks the member's type against
 * the field's target before storing it.
 */
#include "http/json.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace lumora {

std::string escapeForPage(const std::string& raw) {
  std::string out;
  out.reserve(raw.size() + 16);
  // Works byte by byte. Only ASCII "<", ">", "&" and the two three-byte sequences are rewritten;
  // every other byte is copied, so other multibyte text passes through intact.
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        // U+2028 and U+2029 are E2 80 A8 / E2 80 A9; they end a line in script source.
        if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < raw.size() &&
            static_cast<unsigned char>(raw[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(raw[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(raw[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(raw[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          // Skips the two bytes already covered by the escape.
          i += 2;
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

std::string toJSONText(const json& value) {
  // An indent of -1 means no line breaks or indentation; replace turns invalid UTF-8 into U+FFFD
  // instead of throwing.
  return escapeForPage(value.dump(-1, ' ', false, json::error_handler_t::replace)) + '\n';
}

std::string toJSONText(const ordered_json& value) {
  return escapeForPage(value.dump(-1, ' ', false, ordered_json::error_handler_t::replace)) + '\n';
}

std::string toFileJSON(const json& value) {
  // No page escaping here: this text goes to files, not into pages.
  return value.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<json> parseFirstJSONValue(std::string_view body) {
  // A stream read takes one value and leaves whatever follows it unread.
  std::istringstream in{std::string(body)};
  json value;
  // An empty body throws as well, so it yields nothing.
  try {
    in >> value;
  } catch (const json::exception&) {
    return std::nullopt;
  }
  return value;
}

namespace {

// Case-insensitive for ASCII letters only; unequal lengths fail before any byte is compared.
bool equalFoldASCII(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Returns false only on a type mismatch. A null value is accepted and leaves both the target and
// present untouched.
bool assign(const JSONField& f, const json& v) {
  if (v.is_null()) return true;
  return std::visit(
      [&](auto* target) -> bool {
        using T = std::remove_pointer_t<decltype(target)>;
        if constexpr (std::is_same_v<T, std::string>) {
          if (!v.is_string()) return false;
          *target = v.get<std::string>();
        } else if constexpr (std::is_same_v<T, bool>) {
          if (!v.is_boolean()) return false;
          *target = v.get<bool>();
        } else if constexpr (std::is_same_v<T, int64_t>) {
          if (v.is_number_integer())
            *target = v.get<int64_t>();
          else if (v.is_number_float()) {
            double d = v.get<double>();
            // A float must be whole and within about ±9.2e18, which is inside int64_t's range. So
            // 3.0 becomes 3, while 3.5 or 1e19 fails.
            if (std::trunc(d) != d || std::abs(d) > 9.2e18) return false;
            *target = static_cast<int64_t>(d);
          } else
            return false;
        } else if constexpr (std::is_same_v<T, double>) {
          if (!v.is_number()) return false;
          *target = v.get<double>();
        } else {
          *target = v;
        }
        // present is set only after a successful store.
        if (f.present != nullptr) *f.present = true;
        return true;
      },
      f.target);
}

}  // namespace

bool decodeJSONBody(std::string_view body, const std::vector<JSONField>& fields) {
  auto parsed = parseFirstJSONValue(body);
  if (!parsed) return false;
  // A body that is just null sets nothing and succeeds.
  if (parsed->is_null()) return true;
  if (!parsed->is_object()) return false;
  // Exact-case matches win over case-folded ones; among equals the later member wins.
  for (const auto& f : fields) {
    const json* chosen = nullptr;
    bool exact = false;
    // json objects iterate in byte order of their keys. With {"NAME":1,"Name":2}, field "name"
    // takes 2 from the folded match that comes last; with {"name":1,"NAME":2} it takes 1, because
    // the exact match blocks later folded ones.
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
      if (it.key() == f.name) {
        chosen = &it.value();
        exact = true;
      } else if (!exact && equalFoldASCII(it.key(), f.name)) {
        chosen = &it.value();
      }
    }
    // A field whose member is absent keeps its prior value. The first mismatch stops decoding, so
    // fields before it may already have been written.
    if (chosen != nullptr && !assign(f, *chosen)) return false;
  }
  return true;
}

}  // namespace lumora
