/*
 * Unit tests for the canvas asset helpers: Base64 decoding, SHA-1 hex digests, file extensions
 * from content types, safe asset names from request paths, and content-addressed saving under the
 * asset folder. Each table test streams its input into the failure message so a failing row names
 * itself.
 */
#include <gtest/gtest.h>

#include "canvas/assets.h"
#include "canvas_support.h"
#include "core/files.h"

namespace lumora {
namespace {

// Only the standard alphabet with full padding decodes. CR and LF between groups are skipped; a
// space, the URL-safe alphabet, missing padding or data after padding all give nullopt.
TEST(DecodeBase64, StandardAlphabetWithPadding) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", std::string()},
      {"TWFu", std::string("Man")},
      {"TWE=", std::string("Ma")},
      {"TQ==", std::string("M")},
      {"+/8=", std::string("\xfb\xff", 2)},
      {"TWFu\r\nTWFu", std::string("ManMan")},  // wrapped lines
      {"TWE", std::nullopt},                    // padding missing
      {"TQ", std::nullopt},
      {"-_8=", std::nullopt},      // URL-safe alphabet
      {"TWE=TWFu", std::nullopt},  // data after padding
      {"T===", std::nullopt},
      {"TW E=", std::nullopt},
      {"TQ=a", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decodeBase64(in), out) << in;
}

TEST(Sha1Hex, KnownDigests) {
  EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// The type is matched without regard to case and with parameters ignored. Anything unrecognised,
// including an empty type, falls back to png.
TEST(ExtensionForContentType, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"image/png", "png"},
      {"image/webp", "webp"},
      {"image/gif", "gif"},
      {"IMAGE/PNG; charset=binary", "png"},
      {"image/jpeg", "jpeg"},  // an extension that is served back as image/jpeg
      {"", "png"},
      {"not a type", "png"},
      {"image/", "png"},
      {"application/x-lumora-unknown", "png"},
  };
  for (const auto& [type, ext] : cases) EXPECT_EQ(extensionForContentType(type), ext) << type;
}

// Only the last non-empty element after either separator is kept, so "..\\..\\config.json" gives
// "config.json". Names that are dots only, that contain "..", or that hold a NUL give nullopt.
TEST(AssetNameFromPath, LastElementAndForbiddenNames) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"abc.png", "abc.png"},
      {"x/y/abc.png", "abc.png"},
      {"x\\abc.png", "abc.png"},
      {"abc.png/", "abc.png"},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"\\\\", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"..\\..\\config.json", "config.json"},
      {"a..b.png", std::nullopt},
      {"x/..", std::nullopt},
      {std::string("a.png\0.txt", 10), std::nullopt},
  };
  for (const auto& [rest, name] : cases) EXPECT_EQ(assetNameFromPath(rest), name) << rest;
}

// The same bytes saved twice give one name, the digest plus extension, and leave exactly one file.
TEST_F(CanvasDataRoot, SameBytesStoredOnceUnderTheirDigest) {
  auto first = saveAsset("image bytes", "png");
  auto second = saveAsset("image bytes", "png");
  ASSERT_TRUE(first) << first.error;
  ASSERT_TRUE(second) << second.error;
  EXPECT_EQ(*first.value, sha1Hex("image bytes") + ".png");
  EXPECT_EQ(*first.value, *second.value);
  EXPECT_EQ(filesIn(root() / "assets"), 1u);
  EXPECT_EQ(*readFile((root() / "assets" / *first.value).string()), "image bytes");
}

}  // namespace
}  // namespace lumora
