/*
 * Parses multipart/form-data bodies as they stream in. multipartBoundary takes the boundary from
 * the Content-Type, and a MultipartReader built with it receives body chunks through feed(), in
 * order, then one call to finish(). step() runs a state machine over buf_, and feed() erases
 * whatever step() consumed, so only an unfinished delimiter, boundary line or header block is
 * carried over to the next chunk. Each header block passes through parsePartHeaders to onPart
 * before that part's bytes go to onData.
 */
#include "desktop/multipart.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace lumora {
namespace {

// Part headers are a disposition and a type; anything this large is not a form.
constexpr size_t kMaxPartHeaderBytes = 16 * 1024;
// multipartBoundary refuses longer boundaries, which also bounds delimiter_ and so the tail step()
// holds back between reads.
constexpr size_t kMaxBoundaryBytes = 200;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool isTokenChar(char c) {
  // Printable ASCII other than the listed separators; a backslash is dropped only before a
  // character outside this set.
  return c > ' ' && c < 0x7f && std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "type; key=value; key=\"quoted \\\" value\"": the lower-cased type, and the
// parameters with lower-cased names.
std::string parseHeaderValue(std::string_view v, std::map<std::string, std::string>& params) {
  size_t semi = v.find(';');
  std::string type = lower(trimBlanks(v.substr(0, semi)));
  // Without a ';', substr(0, npos) makes the whole value the type and i starts at the end, so no
  // parameters are read.
  size_t i = semi == std::string_view::npos ? v.size() : semi + 1;
  while (i < v.size()) {
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == ';')) ++i;
    size_t eq = v.find('=', i);
    // A trailing fragment without '=' ends parsing, and the parameters already read are kept.
    if (eq == std::string_view::npos) break;
    std::string key = lower(trimBlanks(v.substr(i, eq - i)));
    i = eq + 1;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    std::string value;
    if (i < v.size() && v[i] == '"') {
      for (++i; i < v.size() && v[i] != '"'; ++i) {
        // Some senders put whole Windows paths here without escaping the backslashes;
        // an escaped letter or digit can only be such a literal backslash.
        if (v[i] == '\\' && i + 1 < v.size() && !isTokenChar(v[i + 1])) ++i;
        // For the quoted text a\"b the value is a"b, while C:\dir keeps its backslash because d is
        // a token character.
        value.push_back(v[i]);
      }
      ++i;
    } else {
      size_t end = v.find(';', i);
      if (end == std::string_view::npos) end = v.size();
      value = std::string(trimBlanks(v.substr(i, end - i)));
      i = end;
    }
    // emplace leaves an existing key alone, so the first of duplicate parameters wins.
    params.emplace(std::move(key), std::move(value));
  }
  return type;
}

// filename*=UTF-8''%E5%9B%BE.png
std::optional<std::string> decodeExtendedValue(std::string_view v) {
  size_t q = v.find('\'');
  if (q == std::string_view::npos) return std::nullopt;
  size_t q2 = v.find('\'', q + 1);
  if (q2 == std::string_view::npos) return std::nullopt;
  // The text before the first quote is the charset; the language tag between the two quotes is
  // skipped.
  std::string charset = lower(v.substr(0, q));
  if (charset != "utf-8" && charset != "us-ascii") return std::nullopt;
  std::string out;
  for (size_t i = q2 + 1; i < v.size(); ++i) {
    // A '%' needs two more characters: a%20b.png decodes to "a b.png", but a trailing %4 makes the
    // whole value undecodable. Decoded bytes are appended without a UTF-8 check.
    if (v[i] == '%' && i + 2 < v.size()) {
      int hi = hexValue(v[i + 1]), lo = hexValue(v[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (v[i] == '%') {
      return std::nullopt;
    } else {
      out.push_back(v[i]);
    }
  }
  return out;
}

MultipartPart parsePartHeaders(std::string_view block) {
  MultipartPart part;
  size_t i = 0;
  // The <= lets an empty block run once; each pass takes one CRLF-ended line, and the last line
  // ends at the block's end.
  while (i <= block.size()) {
    size_t end = block.find("\r\n", i);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(i, end - i);
    i = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        lower(trimBlanks(line.substr(0, colon))) != "content-disposition") {
      continue;
    }
    std::map<std::string, std::string> params;
    // Other dispositions are ignored; when several form-data lines appear, later ones overwrite
    // earlier values.
    if (parseHeaderValue(line.substr(colon + 1), params) != "form-data") continue;
    if (auto it = params.find("name"); it != params.end()) part.name = it->second;
    if (auto it = params.find("filename"); it != params.end()) part.filename = it->second;
    // filename* replaces filename only when it decodes; otherwise the plain filename stands.
    if (auto it = params.find("filename*"); it != params.end()) {
      if (auto decoded = decodeExtendedValue(it->second)) part.filename = *decoded;
    }
  }
  return part;
}

}  // namespace

std::optional<std::string> multipartBoundary(std::string_view contentType, std::string* err) {
  std::map<std::string, std::string> params;
  if (parseHeaderValue(contentType, params) != "multipart/form-data") {
    if (err) *err = "request Content-Type isn't multipart/form-data";
    return std::nullopt;
  }
  auto it = params.find("boundary");
  if (it == params.end() || it->second.empty() || it->second.size() > kMaxBoundaryBytes) {
    if (err) *err = "no multipart boundary param in Content-Type";
    return std::nullopt;
  }
  return it->second;
}

// delimiter_ starts with the CRLF before the dashes, so a part's data never includes the line
// break that precedes the next boundary.
MultipartReader::MultipartReader(const std::string& boundary, OnPart onPart, OnData onData)
    : delimiter_("\r\n--" + boundary), onPart_(std::move(onPart)), onData_(std::move(onData)) {
  // The first boundary may open the body without a line break before it.
  buf_ = "\r\n";
}

bool MultipartReader::fail(std::string message) {
  error_ = std::move(message);
  return false;
}

bool MultipartReader::feed(const char* data, size_t n) {
  // Errors and callback stops stick: every later feed and finish returns false.
  if (!error_.empty() || stopped_) return false;
  if (state_ == State::Done) return true;  // the epilogue is ignored
  buf_.append(data, n);
  size_t pos = 0;
  bool ok = step(pos);
  buf_.erase(0, pos);
  return ok;
}

bool MultipartReader::finish() {
  if (!error_.empty() || stopped_) return false;
  // A body that never reached the closing "--" line, including one with no boundary at all, fails
  // here.
  if (state_ != State::Done) return fail("multipart: NextPart: unexpected EOF");
  return true;
}

bool MultipartReader::step(size_t& pos) {
  for (;;) {
    switch (state_) {
      case State::Preamble:
      case State::Body: {
        const char* base = buf_.data() + pos;
        size_t avail = buf_.size() - pos;
        // With boundary "xyz", delimiter_ is 7 bytes, so 100 bytes without a hit release 94 and
        // keep the last 6.
        const void* hit = ::memmem(base, avail, delimiter_.data(), delimiter_.size());
        // Without a delimiter, all but its length minus one may go: a delimiter
        // split across two reads is found in the next one.
        size_t len = hit != nullptr ? static_cast<size_t>(static_cast<const char*>(hit) - base)
                                    : avail - std::min(avail, delimiter_.size() - 1);
        // Preamble bytes are dropped without reaching onData, and an empty span is never passed
        // on.
        if (state_ == State::Body && len > 0 && !onData_(base, len)) {
          stopped_ = true;
          return false;
        }
        pos += len;
        if (hit == nullptr) return true;
        pos += delimiter_.size();
        state_ = State::AfterBoundary;
        break;
      }
      case State::AfterBoundary: {
        while (pos < buf_.size() && (buf_[pos] == ' ' || buf_[pos] == '\t')) ++pos;
        if (buf_.size() - pos < 2) return true;
        // "--" marks the closing boundary; anything after it, in this chunk or later ones, is
        // discarded.
        if (buf_.compare(pos, 2, "--") == 0) {
          state_ = State::Done;
          pos = buf_.size();
          return true;
        }
        if (buf_.compare(pos, 2, "\r\n") != 0) return fail("multipart: malformed boundary line");
        pos += 2;
        state_ = State::Headers;
        break;
      }
      case State::Headers: {
        if (buf_.size() - pos < 2) return true;
        std::string_view block;
        if (buf_.compare(pos, 2, "\r\n") == 0) {
          pos += 2;  // a part without headers
        } else {
          size_t end = buf_.find("\r\n\r\n", pos);
          if (end == std::string::npos) {
            // Header text without its blank line fails once it exceeds 16 KiB; below that, step()
            // waits for more data.
            if (buf_.size() - pos > kMaxPartHeaderBytes)
              return fail("multipart: part headers too large");
            return true;
          }
          // block points into buf_ and is parsed before feed() erases or appends anything, so it
          // stays valid.
          block = std::string_view(buf_).substr(pos, end - pos);
          pos = end + 4;
        }
        if (!onPart_(parsePartHeaders(block))) {
          stopped_ = true;
          return false;
        }
        state_ = State::Body;
        break;
      }
      case State::Done:
        pos = buf_.size();
        return true;
    }
  }
}

}  // namespace lumora
