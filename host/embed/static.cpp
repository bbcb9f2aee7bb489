/*
 * Serves files from an embedded tree over HTTP. A request path is cleaned so ".." cannot leave the
 * tree, then looked up as a file. If the file is missing and the last segment has no extension,
 * the request falls back to index.html so in-page routes load the app. The handler streams the
 * file straight from the blob, with a content type taken from the extension table. assetsHandler
 * tries the web tree first and passes on only the requests it does not hold.
 */
#include "embed/static.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "core/log.h"

namespace lumora {
namespace {

// Searched linearly with a lower-cased extension, so the order of entries does not matter.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kMimeTypes{{
    {".css", "text/css; charset=utf-8"},
    {".gif", "image/gif"},
    {".html", "text/html; charset=utf-8"},
    {".ico", "image/x-icon"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json; charset=utf-8"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".txt", "text/plain; charset=utf-8"},
    {".webp", "image/webp"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".map", "application/json; charset=utf-8"},
    {".wasm", "application/wasm"},
}};

// The result includes the dot: "a/b.min.js" gives ".js". A dot only in a folder name, as in
// "v1.2/readme", gives nothing, and ".env" gives ".env".
std::string_view extensionOf(std::string_view name) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return name.substr(dot);
}

std::optional<EmbeddedFile> tryOpen(const EmbeddedTree& tree, std::string_view path) {
  return tree.file(path);  // folders are not files of the tree, so they are "not found"
}

}  // namespace

std::string_view mimeFor(std::string_view name) {
  std::string ext(extensionOf(name));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  for (const auto& [k, v] : kMimeTypes)
    if (k == ext) return v;
  return "application/octet-stream";
}

// Splits on "/" and rebuilds: "/a//./b/../c/" gives "/a/c", or "/a/c/" with keepTrailingSlash. On
// a rooted path a ".." at the top is dropped, so "/../x" becomes "/x". On a relative path leading
// ".." are kept, as in "../../x". An empty result becomes ".".
std::string cleanSlashPath(std::string_view path, bool keepTrailingSlash) {
  bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  // Uses <= so the element after the last slash, or the whole path when there is no slash, is also
  // visited.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view elem = path.substr(i, j - i);
    if (elem.empty() || elem == ".") {
      // skip
    } else if (elem == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!rooted)
        parts.push_back(elem);
    } else {
      parts.push_back(elem);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back('/');
    out.append(parts[k]);
  }
  if (out.empty()) out = ".";
  // "/" already ends in a slash, so it is not doubled.
  if (keepTrailingSlash && !path.empty() && path.back() == '/' && out != "/") out.push_back('/');
  return out;
}

std::optional<EmbeddedFile> openWebFile(const EmbeddedTree& tree, std::string_view requestPath) {
  // Re-rooting before cleaning pins ".." at the tree's top, and dropping the "/" afterwards gives
  // a tree-relative name. For example, "/x/../../app.js" becomes "app.js".
  if (!requestPath.empty() && requestPath[0] == '/') requestPath.remove_prefix(1);
  std::string p = cleanSlashPath("/" + std::string(requestPath)).substr(1);
  // The root, and any path that cleans to nothing, serve index.html.
  if (p.empty() || p == ".") p = "index.html";
  if (auto f = tryOpen(tree, p)) return f;
  // The fallback looks at the raw last segment with trailing slashes removed. "/projects/42/"
  // falls back to index.html, while "/img/logo.png" does not and ends in 404.
  std::string_view trimmed = requestPath;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  size_t slash = trimmed.rfind('/');
  std::string_view last = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  if (extensionOf(last).empty()) return tryOpen(tree, "index.html");
  return std::nullopt;
}

Handler newStaticHandler(EmbeddedTree tree) {
  // The tree is captured by value, and its shared map keeps the index alive. The file bytes
  // themselves stay in the blob.
  return [tree = std::move(tree)](Exchange& ex) {
    // HEAD takes the same path as GET.
    if (ex.method() != "GET" && ex.method() != "HEAD") {
      ex.res.status = 405;
      ex.res.set_header("Allow", "GET, HEAD");
      return;
    }
    auto file = openWebFile(tree, ex.path);
    if (!file) {
      ex.res.status = 404;
      ex.res.set_content("Not found", "text/plain; charset=utf-8");
      return;
    }
    ex.res.status = 200;
    std::string_view data = file->data;
    std::string_view path = file->path;
    // The provider hands out slices of the blob in place; data and path are views, so no file
    // bytes are copied per request.
    ex.res.set_content_provider(
        data.size(), std::string(mimeFor(path)),
        [data, path](size_t offset, size_t length, httplib::DataSink& sink) {
          // Returning false aborts the reply.
          if (!sink.write(data.data() + offset, length)) {
            logf("发送 {} 失败: {}", path, "connection closed");
            return false;
          }
          return true;
        });
  };
}

// When the file exists it is resolved twice: once here to choose the handler, and again inside
// studio.
Handler assetsHandler(EmbeddedTree webTree, Handler generatedImages) {
  Handler studio = newStaticHandler(webTree);
  return [webTree = std::move(webTree), studio = std::move(studio),
          generated = std::move(generatedImages)](Exchange& ex) {
    if (openWebFile(webTree, ex.path))
      studio(ex);
    else
      generated(ex);
  };
}

}  // namespace lumora
