/*
 * Small helpers for the canvas stores: Unicode-aware trimming of UTF-8 text, the wall-clock time
 * in milliseconds, and reading a JSON number as a 64-bit integer. trimWhiteSpace walks forward
 * with spaceAt and backward with spaceBefore, which asks spaceAt whether a space of one, two or
 * three bytes ends at a given position.
 */
#include "canvas/common.h"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace lumora {
namespace {

// Length of the white-space character starting at s[i], or 0.
size_t spaceAt(std::string_view s, size_t i) {
  // Bytes past the end read as 0, so a multibyte space cut off at the end of the text does not
  // match.
  auto b = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  unsigned c0 = b(0);
  if (c0 == ' ' || (c0 >= 0x09 && c0 <= 0x0D)) return 1;
  if (c0 == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (c0 == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;    // U+1680
  if (c0 == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;                                                // U+2000-200A, 2028, 2029, 202F
  if (c0 == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c0 == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Length of the white-space character that ends at s[end-1], or 0.
size_t spaceBefore(std::string_view s, size_t end) {
  // A length counts only when the space starting there is exactly that long. For U+3000 (E3 80
  // 80), lengths 1 and 2 start on 0x80 and fail, and length 3 matches.
  for (size_t len = 1; len <= 3 && len <= end; ++len)
    if (spaceAt(s, end - len) == len) return len;
  return 0;
}

}  // namespace

std::string_view trimWhiteSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t n = spaceAt(s, begin);
    if (n == 0) break;
    begin += n;
  }
  size_t end = s.size();
  // Stops at begin, so text made only of spaces trims to empty without being scanned a second
  // time.
  while (end > begin) {
    size_t n = spaceBefore(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(begin, end - begin);
}

int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<int64_t> jsonInteger(const ordered_json& v) {
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // Only integral floats pass, e.g. 3.0 gives 3 and 3.5 gives nothing. The magnitude bound stays
    // below int64_t's limit of about 9.22e18, so the cast cannot overflow.
    if (std::trunc(d) != d || std::abs(d) > 9.2e18) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

}  // namespace lumora
