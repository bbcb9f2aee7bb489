/*
 * Tests the canvas configuration helpers: masking an API key, trimming ASCII and Unicode white
 * space, merging an update into a config, reading and writing the config JSON, and saving the
 * file. Saving must keep the file owner-only and replace it by rename.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "canvas/common.h"
#include "canvas/config.h"
#include "canvas_support.h"
#include "core/files.h"

namespace lumora {
namespace {

// Keys of four characters or fewer show only stars. Longer keys show stars and the last four
// characters, so "abcde" gives "****bcde". An empty key stays empty.
TEST(KeyHint, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a", "****"},
      {"abcd", "****"},
      {"abcde", "****bcde"},
      {"12345678", "****5678"},
      {"sk-0123456789", "****6789"},
  };
  for (const auto& [key, hint] : cases) EXPECT_EQ(keyHint(key), hint) << key;
}

TEST(TrimWhiteSpace, AsciiAndUnicodeSpaces) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b \t\n", "a b"},  {"\u3000提示词\u3000", "提示词"},
      {"\u00a0x\u2003", "x"}, {" \u3000 ", ""},
      {"中文", "中文"},  // multibyte text is never taken for space
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trimWhiteSpace(in), out) << in;
}

// As the rows show, ConfigUpdate's fields are baseUrl, apiKey, model and size in that order. A
// blank field keeps the base value. An apiKey of exactly "-" clears the key; a hyphen with spaces
// around it is trimmed and stored as a key.
TEST(ApplyConfigUpdate, Table) {
  AppConfig base;
  base.baseUrl = "https://old.example";
  base.apiKey = "old-key";
  struct Case {
    const char* what;
    ConfigUpdate update;
    AppConfig want;
  };
  // Copies base and applies one change, so each expected config differs from base only where the
  // row says.
  auto with = [&](auto change) {
    AppConfig c = base;
    change(c);
    return c;
  };
  const Case cases[] = {
      {"nothing sent keeps all", {}, base},
      {"blank values keep all", {"  ", " \t", " ", "  "}, base},
      {"base url trimmed, every trailing slash removed",
       {" https://x.example/v1// ", "", "", ""},
       with([](AppConfig& c) { c.baseUrl = "https://x.example/v1"; })},
      {"base url of slashes only becomes empty", {"///", "", "", ""}, with([](AppConfig& c) {
         c.baseUrl = "";
       })},
      {"a lone hyphen clears the key", {"", "-", "", ""}, with([](AppConfig& c) {
         c.apiKey = "";
       })},
      {"a hyphen with blanks is a key", {"", " - ", "", ""}, with([](AppConfig& c) {
         c.apiKey = "-";
       })},
      {"key, model and size trimmed",
       {"", " sk-new ", " dall-e-3 ", " 512x512 "},
       with([](AppConfig& c) {
         c.apiKey = "sk-new";
         c.model = "dall-e-3";
         c.size = "512x512";
       })},
  };
  for (const auto& c : cases) {
    AppConfig got = applyConfigUpdate(base, c.update);
    EXPECT_EQ(got.baseUrl, c.want.baseUrl) << c.what;
    EXPECT_EQ(got.apiKey, c.want.apiKey) << c.what;
    EXPECT_EQ(got.model, c.want.model) << c.what;
    EXPECT_EQ(got.size, c.want.size) << c.what;
  }
}

// A key that is present replaces the default even when it is empty; unknown keys are ignored.
// Empty, truncated, non-object or trailing-text input gives defaults throughout.
TEST(ConfigFromText, KeysReplaceDefaultsOnlyWhenPresent) {
  AppConfig defaults;
  AppConfig got = configFromText(R"({"model":"","apiKey":"k","other":1})");
  EXPECT_EQ(got.model, "");
  EXPECT_EQ(got.apiKey, "k");
  EXPECT_EQ(got.baseUrl, defaults.baseUrl);
  EXPECT_EQ(got.size, defaults.size);
  for (const char* broken : {"", "{", "[1]", "null", "{\"model\":\"x\"} trailing"}) {
    AppConfig d = configFromText(broken);
    EXPECT_EQ(d.model, defaults.model) << broken;
    EXPECT_EQ(d.apiKey, "") << broken;
  }
}

// Pins the default values, the key order, the two-space indent and the missing final newline.
TEST(ConfigFileText, FixedOrderIndentNoFinalNewline) {
  AppConfig c;
  c.apiKey = "";
  EXPECT_EQ(configFileText(c),
            "{\n  \"baseUrl\": \"https://api.openai.com\",\n  \"apiKey\": \"\",\n  \"model\": "
            "\"gpt-image-1\",\n  \"size\": \"1024x1024\"\n}");
}

TEST_F(CanvasDataRoot, SaveConfigIsOwnerOnlyAndReplacesTheFileWhole) {
  AppConfig c;
  c.apiKey = "first-key";
  ASSERT_FALSE(saveConfig(c));
  std::string path = configPath();
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  EXPECT_EQ(before.st_mode & 0777, 0600u);
  // A reader holding the old file keeps seeing it whole: the new one arrives by rename.
  std::ifstream old(path);
  c.apiKey = "second-key";
  ASSERT_FALSE(saveConfig(c));
  std::string oldText((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  EXPECT_EQ(configFromText(oldText).apiKey, "first-key");
  EXPECT_EQ(loadConfig().apiKey, "second-key");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // A new inode shows the file was replaced, not rewritten in place, and the 0600 mode must hold
  // on the new file too.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_EQ(filesIn(root()), 3u);  // config.json, projects, assets: no temporary left
}

}  // namespace
}  // namespace lumora
