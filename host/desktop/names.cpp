/*
 * Reduces file names from pages to one Windows-compatible file name and finds a free numbered path
 * for it. decodeUTF8 and appendUTF8 let trimSpace and safeFileName work on code points, reading
 * every invalid byte as U+FFFD. windowsBase cuts a path down to its last element. numberedPath
 * builds the candidates name, stem-2.ext and so on, and uniquePath checks them in order with
 * pathIsFree.
 */
#include "desktop/names.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include <fmt/format.h>

#include "core/files.h"

namespace lumora {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i]; an invalid or truncated sequence yields U+FFFD
// and consumes one byte.
char32_t decodeUTF8(std::string_view s, size_t& i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = at(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  // Lead bytes C0, C1, F5 to FF and stray continuation bytes fall to the last branch; lo and hi
  // narrow only the second byte, which rejects overlong forms after E0 and F0.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    ++i;
    return kReplacement;
  }
  if (i + need >= s.size()) {
    ++i;
    return kReplacement;
  }
  for (size_t k = 1; k <= need; ++k) {
    unsigned char b = at(i + k);
    unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) {
      ++i;
      return kReplacement;
    }
    // For E2 82 AC, cp goes 2, 0x82, 0x20AC, and i advances by 3.
    cp = (cp << 6) | (b & 0x3F);
  }
  i += need + 1;
  return cp;
}

void appendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool isWinSep(char c) { return c == '\\' || c == '/'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of a leading drive ("C:") or network share ("\\server\share").
size_t windowsVolumeLength(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':' && isLetter(p[0])) return 2;
  size_t l = p.size();
  // A share path needs at least 5 characters: two separators, then a server name that does not
  // start with a separator or '.'.
  if (l >= 5 && isWinSep(p[0]) && isWinSep(p[1]) && !isWinSep(p[2]) && p[2] != '.') {
    for (size_t n = 3; n < l - 1; ++n) {
      if (isWinSep(p[n])) {
        ++n;
        if (isWinSep(p[n]) || p[n] == '.') break;
        while (n < l && !isWinSep(p[n])) ++n;
        // \\srv\share\a.txt returns 11, covering \\srv\share; a share name that starts with a
        // separator or '.' makes it no volume.
        return n;
      }
    }
  }
  return 0;
}

// The last element of a Windows path: "." for an empty text, "\" for separators only.
std::string windowsBase(std::string_view p) {
  if (p.empty()) return ".";
  while (!p.empty() && isWinSep(p.back())) p.remove_suffix(1);
  p.remove_prefix(windowsVolumeLength(p));
  size_t i = p.size();
  while (i > 0 && !isWinSep(p[i - 1])) --i;
  p.remove_prefix(i);
  if (p.empty()) return "\\";
  return std::string(p);
}

bool isReserved(char32_t c) {
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string trimSpace(std::string_view s) {
  size_t begin = s.size(), end = 0;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    if (!isUnicodeSpace(decodeUTF8(s, i))) {
      // begin is the byte offset of the first non-space code point and end the byte after the last
      // one; invalid bytes count as non-space.
      if (begin == s.size()) begin = at;
      end = i;
    }
  }
  return begin < end ? std::string(s.substr(begin, end - begin)) : std::string();
}

std::string safeFileName(std::string_view raw) {
  std::string name = trimSpace(windowsBase(trimSpace(raw)));
  if (name == "." || name == ".." || name == "\\") return "";

  std::string cleaned;
  cleaned.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    char32_t c = decodeUTF8(name, i);
    // Characters below 0x20 are dropped, and invalid bytes come back as U+FFFD, three bytes each.
    if (c < 0x20) continue;
    appendUTF8(cleaned, isReserved(c) ? U'_' : c);
  }

  // Only ASCII spaces and dots are stripped here; a name made of nothing else is refused.
  size_t b = cleaned.find_first_not_of(" .");
  if (b == std::string::npos) return "";
  size_t e = cleaned.find_last_not_of(" .");
  cleaned = cleaned.substr(b, e - b + 1);

  constexpr size_t kMaxBytes = 120;
  constexpr size_t kCutChars = 60;
  if (cleaned.size() <= kMaxBytes) return cleaned;
  size_t i = 0;
  // Over 120 bytes, the name is cut to its first 60 code points, so 130 ASCII bytes become 60.
  for (size_t n = 0; n < kCutChars && i < cleaned.size(); ++n) decodeUTF8(cleaned, i);
  return cleaned.substr(0, i);
}

std::string numberedPath(const std::string& folder, std::string_view name, int n) {
  if (n <= 1) return joinPath(folder, name);
  std::string_view stem = name, ext;
  size_t dot = name.rfind('.');
  // A dot starts the extension only when no separator follows it: photo.png with n = 3 gives
  // photo-3.png, a.tar.gz gives a.tar-2.gz, and a name without a dot just gets -2 appended.
  if (dot != std::string_view::npos && name.find_first_of("\\/", dot) == std::string_view::npos) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  return joinPath(folder, fmt::format("{}-{}{}", stem, n, ext));
}

bool pathIsFree(const std::string& path) {
  struct stat st {};
  // errno is read only after stat has failed, so an ENOENT left over from an earlier call cannot
  // mark an existing path as free.
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::string uniquePath(const std::string& folder, std::string_view name) {
  // The plain name is tried first, and the loop gives up with an empty result after kMaxNameNumber
  // stat calls.
  for (int n = 1; n <= kMaxNameNumber; ++n) {
    std::string candidate = numberedPath(folder, name, n);
    if (pathIsFree(candidate)) return candidate;
  }
  return "";
}

}  // namespace lumora
