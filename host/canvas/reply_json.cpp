/*
 * Parses one complete JSON text into a json value with a single-pass recursive-descent Reader over
 * a raw pointer range. document() skips white space, reads one value and requires that only white
 * space follows it. value() dispatches on the first byte to object, array, string, a literal or
 * number, and object and array pass a growing depth down. Strings are copied in bulk between
 * quotes and backslashes, while numbers are only delimited here and then handed to json::parse for
 * their type and value. Any failure returns false up the chain, and document() turns it into
 * nothing.
 */
#include "canvas/reply_json.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace lumora {
namespace {

// Compared against the depth that object() and array() receive. The outermost container is at
// depth 1, so 512 nested levels pass and the 513th fails.
constexpr int kMaxDepth = 512;

class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  std::optional<json> document() {
    json v;
    skipSpace();
    if (!value(v, 0)) return std::nullopt;
    skipSpace();
    if (p_ != end_) return std::nullopt;
    return v;
  }

 private:
  // p_ is the read position and only moves forward, except for the surrogate rewind in string().
  // end_ is one past the last byte, and every dereference is guarded by a p_ < end_ test.
  const char* p_;
  const char* end_;

  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  // Matches word exactly at p_ and consumes it. The length check comes first so memcmp never reads
  // past end_, and nothing is consumed on a mismatch.
  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

  // out is set before a literal is checked, which does no harm because a false return abandons the
  // whole parse. Any byte not matched here falls to number(), which rejects bytes that cannot
  // start a number.
  bool value(json& out, int depth) {
    if (p_ >= end_) return false;
    switch (*p_) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't':
        out = true;
        return literal("true");
      case 'f':
        out = false;
        return literal("false");
      case 'n':
        out = nullptr;
        return literal("null");
      default:
        return number(out);
    }
  }

  // Entered at the opening brace. A trailing comma, as in {"a":1,}, fails because a quote must
  // start the next key after the comma.
  bool object(json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    out = json::object();
    skipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      skipSpace();
      std::string key;
      if (p_ >= end_ || *p_ != '"' || !string(key)) return false;
      skipSpace();
      if (p_ >= end_ || *p_ != ':') return false;
      ++p_;
      skipSpace();
      json v;
      if (!value(v, depth)) return false;
      out[key] = std::move(v);  // a repeated member: the later one wins
      skipSpace();
      if (p_ >= end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      return false;
    }
  }

  // Same shape as object(). Elements get this container's depth unchanged, and value() adds one
  // only when an element is itself a container.
  bool array(json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    out = json::array();
    skipSpace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      skipSpace();
      json v;
      if (!value(v, depth)) return false;
      out.push_back(std::move(v));
      skipSpace();
      if (p_ >= end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      return false;
    }
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads exactly four hex digits into out, high digit first, so "00e9" gives 0xE9. p_ moves only
  // when all four digits are valid.
  bool hex4(unsigned& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int h = hexValue(p_[i]);
      if (h < 0) return false;
      out = out << 4 | static_cast<unsigned>(h);
    }
    p_ += 4;
    return true;
  }

  // Encodes a code point as 1 to 4 UTF-8 bytes. string() never passes a surrogate here, because
  // surrogates are combined into one code point or replaced by U+FFFD first.
  static void appendUTF8(std::string& s, unsigned cp) {
    if (cp < 0x80) {
      s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      s.push_back(static_cast<char>(0xC0 | cp >> 6));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      s.push_back(static_cast<char>(0xE0 | cp >> 12));
      s.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      s.push_back(static_cast<char>(0xF0 | cp >> 18));
      s.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // True when [from, to) holds a byte below 0x20, which a JSON string may not.
  static bool hasControl(const char* from, const char* to) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    // Eight bytes at a time: subtracting 0x20 from every byte sets the high bit of a byte that was
    // below 0x20, and ~w masks out bytes whose own high bit was set, so UTF-8 bytes of 0x80 and
    // above never count. The whole test is nonzero exactly when some byte is below 0x20.
    while (to - from >= 8) {
      uint64_t w;
      std::memcpy(&w, from, 8);
      if (((w - kOnes * 0x20) & ~w & kHigh) != 0) return true;
      from += 8;
    }
    // The tail shorter than eight bytes is checked one byte at a time.
    for (; from < to; ++from)
      if (static_cast<unsigned char>(*from) < 0x20) return true;
    return false;
  }

  // At the opening quote; leaves p_ after the closing one.
  bool string(std::string& out) {
    ++p_;
    // Runs without escapes are found with memchr and copied whole, so a
    // multi-megabyte Base64 text costs little more than a copy. `quote` is the
    // next quote character at or after p_; each search starts past the last one.
    const char* quote = nullptr;
    // The reserve happens once, sized to the bytes before the first quote found. That is the full
    // length when the string has no escapes.
    bool reserved = false;
    for (;;) {
      // For the text "a\"b", the first search finds the escaped quote. The backslash comes before
      // it, so the escape is handled and p_ moves past that quote, and this test then starts a
      // fresh search that finds the real closing quote.
      if (quote == nullptr || quote < p_) {
        quote = static_cast<const char*>(std::memchr(p_, '"', static_cast<size_t>(end_ - p_)));
        if (quote == nullptr) return false;
      }
      if (!reserved) {
        out.reserve(static_cast<size_t>(quote - p_));
        reserved = true;
      }
      const char* slash =
          static_cast<const char*>(std::memchr(p_, '\\', static_cast<size_t>(quote - p_)));
      const char* stop = slash != nullptr ? slash : quote;
      // Only raw bytes are checked, so control characters produced by escapes such as \n are
      // allowed.
      if (hasControl(p_, stop)) return false;
      out.append(p_, static_cast<size_t>(stop - p_));
      p_ = stop;
      // No backslash before the quote means this run ends the string, and p_ steps over the
      // closing quote.
      if (slash == nullptr) {
        ++p_;
        return true;
      }
      ++p_;  // backslash
      if (p_ >= end_) return false;
      char e = *p_++;
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          unsigned cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
              const char* save = p_;
              p_ += 2;
              if (!hex4(low)) return false;
              if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
              } else {
                p_ = save;
                cp = 0xFFFD;
              }
            } else {
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
          }
          appendUTF8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }

  // Checks the JSON number grammar: an optional minus, then a single 0 or a digit run, then an
  // optional fraction and exponent that each need at least one digit. A leading zero ends the
  // integer part, so 01 reads 0 and the leftover 1 makes the caller fail.
  bool number(json& out) {
    const char* start = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    if (p_ >= end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      return false;
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    // Numbers are short; the general reader gives them their exact type and value.
    try {
      // json::parse gets only the checked slice, and any exception it throws makes the read fail.
      out = json::parse(start, p_);
    } catch (const json::exception&) {
      return false;
    }
    return true;
  }
};

}  // namespace

// A fresh Reader is made for each call, so calls share no parsing state.
std::optional<json> parseReplyJSON(std::string_view text) { return Reader(text).document(); }

}  // namespace lumora
