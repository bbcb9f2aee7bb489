/*
 * Tests embedded static-file serving against blobs that makePack builds in memory. mimeFor picks
 * content types from the file extension. EmbeddedTree::open parses a blob and exposes only the
 * entries under one top-level prefix. openWebFile resolves URL paths inside that tree after
 * cleaning them. cleanSlashPath is the normalizer, and it is tested on its own.
 */
#include "embed/static.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace lumora {
namespace {

// Appends v little-endian in exactly `bytes` bytes, so v=0x0102 with bytes=4 appends 02 01 00 00.
void put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Builds a blob in the packer's layout.
std::string makePack(const std::map<std::string, std::string>& files) {
  // Layout: an 8-byte tag, then an 8-byte file count. Each entry has an 8-byte body offset, 8-byte
  // size, 4-byte name length and the name. All bodies follow the index in sorted name order.
  std::string index = "LUMPACK1";
  put(index, files.size(), 8);
  size_t indexSize = index.size();
  // The full index size is summed first so the offsets are absolute from the blob start. One entry
  // "web/index.html" gives 16 + 20 + 14 = 50.
  for (const auto& [name, _] : files) indexSize += 20 + name.size();
  std::string data;
  for (const auto& [name, body] : files) {
    // Each body starts after the index plus all earlier bodies.
    put(index, indexSize + data.size(), 8);
    put(index, body.size(), 8);
    put(index, name.size(), 4);
    index += name;
    data += body;
  }
  return index + data;
}

TEST(MimeFor, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.css", "text/css; charset=utf-8"},
      {"index.html", "text/html; charset=utf-8"},
      {"x/y/app.JS", "text/javascript; charset=utf-8"},
      {"LOGO.SVG", "image/svg+xml"},
      {"f.json", "application/json; charset=utf-8"},
      {"m.map", "application/json; charset=utf-8"},
      {"w.wasm", "application/wasm"},
      {"p.png", "image/png"},
      {"i.jpeg", "image/jpeg"},
      {"i.jpg", "image/jpeg"},
      {"i.webp", "image/webp"},
      {"i.gif", "image/gif"},
      {"f.ico", "image/x-icon"},
      {"f.woff2", "font/woff2"},
      {"f.woff", "font/woff"},
      {"t.txt", "text/plain; charset=utf-8"},
      {"noext", "application/octet-stream"},
      {"dir.v2/noext", "application/octet-stream"},
      {"x.mp4", "application/octet-stream"},
  };
  // Extensions match case-insensitively ("app.JS"). A dot in a directory name is not an extension.
  // Unlisted types such as mp4 get application/octet-stream.
  for (const auto& [name, want] : cases) EXPECT_EQ(mimeFor(name), want) << name;
}

TEST(OpenWebFile, Table) {
  std::string blob = makePack({{"web/index.html", "INDEX"},
                               {"web/logo.svg", "LOGO"},
                               {"web/icons/openai.svg", "OAI"},
                               {"web/assets/index-1.js", "JS"},
                               {"next/index.html", "NEXT"}});
  std::string err;
  // The "next/index.html" entry is outside the "web" prefix, so the tree cannot serve it.
  auto tree = EmbeddedTree::open(blob, "web", &err);
  ASSERT_TRUE(tree) << err;
  struct Case {
    const char* path;
    const char* wantPath;  // nullptr: not found
  };
  // Misses without an extension fall back to index.html, while misses with one return nothing.
  // File lookup is case-sensitive. Leading ".." and doubled slashes are cleaned away, so paths
  // stay inside the tree.
  const Case cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/logo.svg", "logo.svg"},
      {"/canvas/abc", "index.html"},
      {"/icons", "index.html"},
      {"/icons/", "index.html"},
      {"/icons/openai.svg", "icons/openai.svg"},
      {"/assets/index-1.js", "assets/index-1.js"},
      {"/missing.js", nullptr},
      {"/canvas/abc.def", nullptr},
      {"/LOGO.SVG", nullptr},
      {"/../../logo.svg", "logo.svg"},
      {"/a/../../icons/openai.svg", "icons/openai.svg"},
      {"//logo.svg", "logo.svg"},
      {"/../../secret.txt", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto f = openWebFile(*tree, c.path);
    if (c.wantPath == nullptr) {
      EXPECT_FALSE(f);
    } else {
      ASSERT_TRUE(f);
      EXPECT_EQ(f->path, c.wantPath);
    }
  }
}

TEST(EmbeddedTree, RejectsDamagedPacks) {
  std::string err;
  EXPECT_FALSE(EmbeddedTree::open("", "web", &err));
  EXPECT_FALSE(EmbeddedTree::open("NOTAPACK00000000", "web", &err));
  std::string good = makePack({{"web/index.html", "INDEX"}});
  // Cutting three bytes drops part of the body that the index points to, so open must fail.
  EXPECT_FALSE(EmbeddedTree::open(good.substr(0, good.size() - 3), "web", &err));
  // A prefix with no entries is rejected as well.
  EXPECT_FALSE(EmbeddedTree::open(good, "next", &err));
  EXPECT_TRUE(EmbeddedTree::open(good, "web", &err));
}

TEST(CleanSlashPath, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/"},           {"/a//b/", "/a/b"}, {"/a/./b", "/a/b"},
      {"/a/../../b", "/b"}, {"/..", "/"},       {"a/../..", ".."},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(cleanSlashPath(in), want) << in;
  // The second argument keeps the trailing slash that the default form drops.
  EXPECT_EQ(cleanSlashPath("/a//b/", true), "/a/b/");
}

}  // namespace
}  // namespace lumora
