/*
 * Keeps generated images in a folder under the data root, each named by the SHA-1 hex of its bytes
 * plus an extension, and serves them back. Images arrive either as Base64 text, decoded by
 * decodeBase64, or as a URL fetched by saveAssetFromURL, and both paths end in saveAsset, which
 * writes atomically. A download's extension comes from its Content-Type through a media-type table
 * built once from built-in entries and the system's table. serveGeneratedAsset turns a request
 * path into a bare file name, refusing anything that could leave the folder, and streams the file
 * with a long immutable cache lifetime.
 */
#include "canvas/assets.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "canvas/canvas.h"
#include "canvas/generate.h"
#include "core/data_root.h"
#include "core/files.h"
#include "embed/static.h"

namespace lumora {
namespace {

// Sent with every served asset: a name is derived from the file's content, so the bytes behind a
// name never change.
constexpr std::string_view kImmutableCache = "public, max-age=31536000, immutable";
// The system's media-type table; the entries below stand in where it lacks them.
constexpr const char* kSystemMediaTypes = "/etc/mime.types";
// Seed entries for the media-type table; the system file adds to these rather than replacing them,
// so image/jpeg always has both .jpeg and .jpg.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kBuiltinTypes{{
    {"image/avif", ".avif"},
    {"image/bmp", ".bmp"},
    {"image/gif", ".gif"},
    {"image/jpeg", ".jpeg"},
    {"image/jpeg", ".jpg"},
    {"image/png", ".png"},
    {"image/svg+xml", ".svg"},
    {"image/webp", ".webp"},
    {"image/x-icon", ".ico"},
}};

std::string lowerASCII(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

using TypeTable = std::map<std::string, std::set<std::string>, std::less<>>;

// Built once on first use; as a function-local static, concurrent first calls wait for a single
// initialisation. Each type maps to a sorted set of dotted, lower-cased extensions, and a missing
// or unreadable system file leaves only the built-in entries.
const TypeTable& mediaTypeTable() {
  static const TypeTable table = [] {
    TypeTable t;
    for (const auto& [type, ext] : kBuiltinTypes) t[std::string(type)].insert(std::string(ext));
    std::ifstream in(kSystemMediaTypes);
    std::string line;
    while (std::getline(in, line)) {
      // Everything after '#' is a comment, and a line left blank yields no type and is skipped.
      auto hash = line.find('#');
      if (hash != std::string::npos) line.resize(hash);
      std::istringstream fields(line);
      std::string type, ext;
      if (!(fields >> type)) continue;
      // The first field is the type and every later field is an extension without a dot, so a line
      // such as 'image/png png' adds '.png' to image/png.
      type = lowerASCII(type);
      while (fields >> ext) t[type].insert("." + lowerASCII(ext));
    }
    return t;
  }();
  return table;
}

// Token characters of a header's type and subtype are visible ASCII other than the listed
// separators, so spaces, controls, DEL and bytes above 0x7F all fail.
bool isTokenChar(unsigned char c) {
  return c > 0x20 && c < 0x7F &&
         std::string_view("()<>@,;:\\\"/[]?=").find(static_cast<char>(c)) == std::string_view::npos;
}

// "type/subtype" lower-cased, or nothing when the header value doesn't parse.
std::optional<std::string> mediaTypeOf(std::string_view contentType) {
  // Parameters are cut at the first ';', e.g. 'Image/PNG; q=1' becomes 'image/png'. A bare token
  // with no slash passes too, while a second slash fails because '/' is not a token character.
  std::string_view t = contentType.substr(0, contentType.find(';'));
  t = trimWhiteSpace(t);
  if (t.empty()) return std::nullopt;
  size_t slash = t.find('/');
  auto tokens = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
      return isTokenChar(static_cast<unsigned char>(c));
    });
  };
  if (slash == std::string_view::npos ? !tokens(t)
                                      : !tokens(t.substr(0, slash)) || !tokens(t.substr(slash + 1)))
    return std::nullopt;
  return lowerASCII(t);
}

// Maps each byte to its 6-bit value in the standard alphabet, or -1 for any other byte, including
// '=', CR and LF.
constexpr std::array<int8_t, 256> kBase64Values = [] {
  std::array<int8_t, 256> v{};
  for (auto& x : v) x = -1;
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i)
    v[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return v;
}();

}  // namespace

// Hashes through OpenSSL's one-shot EVP_Digest and prints each digest byte as two lower-case hex
// digits, so SHA-1's 20 bytes give 40 characters.
std::string sha1Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha1(), nullptr);
  std::string out;
  out.reserve(len * 2);
  for (unsigned i = 0; i < len; ++i) fmt::format_to(std::back_inserter(out), "{:02x}", digest[i]);
  return out;
}

std::optional<std::string> decodeBase64(std::string_view text) {
  std::string out;
  // Every four input characters yield at most three bytes, so this size bounds what the fast loop
  // writes; the string is then shrunk to what it actually wrote.
  out.resize(text.size() / 4 * 3);
  // Whole groups of four alphabet characters, the bulk of any image, go first;
  // padding, line breaks and anything invalid are left to the careful loop below.
  size_t i = 0;
  char* o = out.data();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  while (i + 4 <= text.size()) {
    int a = kBase64Values[s[i]], b = kBase64Values[s[i + 1]], c = kBase64Values[s[i + 2]],
        d = kBase64Values[s[i + 3]];
    // Any -1 among the four makes the OR negative, handing this group and everything after it to
    // the careful loop; after the first line break or padding, the rest is decoded character by
    // character.
    if ((a | b | c | d) < 0) break;
    uint32_t n = static_cast<uint32_t>(a) << 18 | static_cast<uint32_t>(b) << 12 |
                 static_cast<uint32_t>(c) << 6 | static_cast<uint32_t>(d);
    *o++ = static_cast<char>(n >> 16);
    *o++ = static_cast<char>(n >> 8 & 0xFF);
    *o++ = static_cast<char>(n & 0xFF);
    i += 4;
  }
  out.resize(static_cast<size_t>(o - out.data()));
  uint32_t quad[4];
  int filled = 0;
  int padding = 0;
  for (char ch : text.substr(i)) {
    if (ch == '\r' || ch == '\n') continue;
    if (padding > 0 && ch != '=') return std::nullopt;  // nothing may follow the padding
    if (ch == '=') {
      // Padding fills the third and fourth places of the last group only.
      if (filled < 2) return std::nullopt;
      ++padding;
      // The padded place counts as zero bits: three characters and one '=' give the first two
      // bytes only, and two characters with two '=' give one byte.
      quad[filled++] = 0;
    } else {
      int8_t v = kBase64Values[static_cast<unsigned char>(ch)];
      if (v < 0) return std::nullopt;
      quad[filled++] = static_cast<uint32_t>(v);
    }
    if (filled == 4) {
      uint32_t n = quad[0] << 18 | quad[1] << 12 | quad[2] << 6 | quad[3];
      out.push_back(static_cast<char>(n >> 16));
      if (padding < 2) out.push_back(static_cast<char>(n >> 8 & 0xFF));
      if (padding < 1) out.push_back(static_cast<char>(n & 0xFF));
      filled = 0;
      // Marks the input as finished: a later non-'=' fails above, and a later '=' fails because it
      // would start a group with fewer than two characters.
      if (padding > 0) padding = 3;  // the group with padding was the last one
    }
  }
  // Leftover characters fail, so unpadded input whose length is not a multiple of four is
  // rejected.
  if (filled != 0 || padding == 1 || padding == 2) return std::nullopt;
  return out;
}

// Every dead end falls back to 'png', so callers always get an extension.
std::string extensionForContentType(std::string_view contentType) {
  auto type = mediaTypeOf(contentType);
  if (!type) return "png";
  const auto& table = mediaTypeTable();
  auto it = table.find(*type);
  if (it == table.end() || it->second.empty()) return "png";
  // A stored name is served with the type its extension maps to; prefer an
  // extension that maps back to the type the file arrived with.
  for (const auto& ext : it->second) {
    // mimeFor gives the type serveGeneratedAsset sends for a stored name; it is compared here
    // without its parameters.
    std::string_view served = mimeFor(ext);
    served = trimWhiteSpace(served.substr(0, served.find(';')));
    if (served == *type) return ext.substr(1);
  }
  // When no extension maps back to the arriving type, the alphabetically first one registered for
  // it is used.
  return it->second.begin()->substr(1);
}

std::optional<std::string> assetNameFromPath(std::string_view rest) {
  auto isSep = [](char c) { return c == '/' || c == '\\'; };
  std::string_view name;
  // Empty input and input made only of separators become '.' and '/', so the single check below
  // rejects both.
  if (rest.empty()) {
    name = ".";
  } else {
    while (!rest.empty() && isSep(rest.back())) rest.remove_suffix(1);
    if (rest.empty()) {
      name = "/";
    } else {
      size_t i = rest.size();
      while (i > 0 && !isSep(rest[i - 1])) --i;
      name = rest.substr(i);
    }
  }
  // Besides the two placeholders, any name containing '..' (even 'a..png') or a NUL byte is
  // refused. The name never contains a separator, so it can only address a file directly inside
  // the assets folder.
  if (name.empty() || name == "." || name == "/" || name.find("..") != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return std::nullopt;
  return std::string(name);
}

Result<std::string> saveAsset(std::string_view bytes, std::string_view ext) {
  // Identical bytes always give the same name, so storing one image twice rewrites a single file
  // instead of adding a second.
  std::string name = sha1Hex(bytes) + "." + std::string(ext);
  // Names are served as immutable for a year, so a crash mid-write must never
  // leave a torn file under a name.
  if (auto err = writeFileAtomic(joinPath(assetsDir(), name), bytes, 0644))
    return Result<std::string>::fail(*err);
  return {std::move(name), {}};
}

Result<std::string> saveAssetFromURL(const platform::HttpClient& client, const std::string& url) {
  platform::HttpRequest req;
  req.url = url;
  auto result = client.send(req);
  if (!result.reply) return Result<std::string>::fail(result.error);
  const auto& reply = *result.reply;
  // Only statuses above 399 count as failures; any lower status has its body stored as an image.
  if (reply.status > 399) return Result<std::string>::fail(fmt::format("HTTP {}", reply.status));
  if (!reply.readError.empty()) return Result<std::string>::fail(reply.readError);
  // A cut-off image would be a broken file under a name that never changes.
  if (reply.truncated)
    return Result<std::string>::fail(
        fmt::format("image larger than {} bytes", client.limits().maxBody));
  // The body is saved as is. Only the extension depends on the reply's Content-Type, and a missing
  // or unparsable one gives 'png'.
  return saveAsset(reply.body, extensionForContentType(reply.contentType));
}

void serveGeneratedAsset(Exchange& ex) {
  constexpr std::string_view kPrefix = "/assets/";
  std::string_view rest = ex.path;
  // Drops as many characters as the prefix has without comparing them, leaving all validation to
  // assetNameFromPath.
  rest.remove_prefix(std::min(rest.size(), kPrefix.size()));
  auto name = assetNameFromPath(rest);
  if (!name) {
    writeErr(ex, 400, "文件名非法");
    return;
  }
  int fd = ::open(joinPath(assetsDir(), *name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ex.res.status = 404;
    ex.res.set_content("Not found", "text/plain; charset=utf-8");
    return;
  }
  struct stat st {};
  // A failed stat or a directory with an allowed name is answered like a missing file.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    ex.res.status = 404;
    return;
  }
  ex.res.status = 200;
  ex.res.set_header("Cache-Control", std::string(kImmutableCache));
  // An empty file gets an empty body directly instead of a content provider.
  if (st.st_size == 0) {
    ::close(fd);
    ex.res.set_content(std::string(), std::string(mimeFor(*name)));
    return;
  }
  // Streamed from disk; the descriptor closes when the reply is done with it.
  auto file = std::shared_ptr<int>(new int(fd), [](int* p) {
    ::close(*p);
    delete p;
  });
  ex.res.set_content_provider(
      static_cast<size_t>(st.st_size), std::string(mimeFor(*name)),
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        // Each call reads at most 64 KiB at the offset the server asks for. pread leaves the file
        // position alone, so calls do not depend on one another, and a read error or early end of
        // file returns false, which ends the reply.
        char buf[64 * 1024];
        size_t n = std::min(length, sizeof buf);
        ssize_t got = ::pread(*file, buf, n, static_cast<off_t>(offset));
        if (got <= 0) return false;
        return sink.write(buf, static_cast<size_t>(got));
      },
      [file](bool) {});
}

}  // namespace lumora
