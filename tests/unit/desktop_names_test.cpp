/*
 * Table tests for the name helpers. safeFileName reduces a raw, possibly path-like name to one
 * file name, and trimSpace strips ASCII and Unicode spaces. uniquePath and numberedPath pick a
 * free "-N" variant of a name in a folder. UniquePathTest gives each test a fresh folder.
 */
#include "desktop/names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace lumora {
namespace {
namespace fs = std::filesystem;

TEST(SafeFileName, Table) {
  struct Case {
    std::string raw;
    std::string want;
  };
  // The long cases fix how names are cut. 130 'a' plus ".png" comes back as 60 'a' with no
  // extension, while 120 'b' without a dot comes back whole. 41 Han characters plus 20 'x' plus
  // ".png" comes back as 41 Han plus 19 'x'.
  const std::string longASCII(130, 'a');
  std::string han45, han41;
  for (int i = 0; i < 45; ++i) han45 += "图";
  for (int i = 0; i < 41; ++i) han41 += "图";
  // Only the last component of either slash kind is kept. A single letter before a colon goes like
  // a drive prefix, and other reserved characters become '_'. Control characters are dropped but
  // DEL is kept, and each bad UTF-8 byte becomes U+FFFD. Trailing dots and spaces are trimmed, and
  // names that are only dots, slashes or roots give "".
  const Case cases[] = {
      {"cat.png", "cat.png"},
      {"sub/dir\\x.png", "x.png"},
      {"ab:c?.png", "ab_c_.png"},
      {"a:b.png", "b.png"},
      {" . hidden .", "hidden"},
      {"..", ""},
      {".", ""},
      {"", ""},
      {"   ", ""},
      {"/", ""},
      {"\\\\", ""},
      {"dir/", "dir"},
      {"C:\\", ""},
      {"C:", ""},
      {"\\\\server\\share", ""},
      {"\\\\server\\share\\f.png", "f.png"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\boot.ini", "boot.ini"},
      {"<>:\"|?*.png", "_______.png"},
      {"a\tb\nc\x01.png", "abc.png"},
      {"a\x7f"
       "b.png",
       "a\x7f"
       "b.png"},
      {"a\xff"
       "b.png",
       "a\xef\xbf\xbd"
       "b.png"},
      {"a\xe4\xb8.png", "a\xef\xbf\xbd\xef\xbf\xbd.png"},
      {"file.png...", "file.png"},
      {"  name.png  ", "name.png"},
      {"\xe3\x80\x80名字.png\xc2\xa0", "名字.png"},
      {longASCII + ".png", std::string(60, 'a')},
      {std::string(120, 'b'), std::string(120, 'b')},
      {han45, han45},
      {han41 + ".png", han41 + ".png"},
      {han41 + std::string(20, 'x') + ".png", han41 + std::string(19, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(safeFileName(c.raw), c.want) << "raw: " << c.raw;
}

TEST(TrimSpace, UnicodeSpacesOnly) {
  // Besides ASCII whitespace, U+3000 and U+00A0 count as spaces.
  EXPECT_EQ(trimSpace(" \t\r\n x y \xe3\x80\x80"), "x y");
  EXPECT_EQ(trimSpace("\xc2\xa0"), "");
  // An invalid byte is neither a space nor replaced here, unlike in safeFileName.
  EXPECT_EQ(trimSpace("\xff "), "\xff");
  EXPECT_EQ(trimSpace("_"), "_");
}

class UniquePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lumora-unique-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  std::string in(const std::string& name) { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(UniquePathTest, Table) {
  struct Case {
    std::vector<std::string> existing;
    std::string name;
    std::string want;
  };
  // Numbering starts at 2 and takes the lowest free number, so an existing cat-3 still yields
  // cat-2. The number goes before the last dot, or at the end when there is no dot.
  const Case cases[] = {
      {{}, "cat.png", "cat.png"},
      {{"cat.png", "cat-2.png"}, "cat.png", "cat-3.png"},
      {{"cat.png", "cat-3.png"}, "cat.png", "cat-2.png"},
      {{"lumora-media"}, "lumora-media", "lumora-media-2"},
      {{"a.b.c.mp4"}, "a.b.c.mp4", "a.b.c-2.mp4"},
      {{"sub"}, "sub", "sub-2"},  // a folder is taken as well
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& e : c.existing) {
      // Only "sub" is made as a folder; every other existing name is a small file.
      if (e == "sub")
        fs::create_directories(dir_ / e);
      else
        touch(e);
    }
    EXPECT_EQ(uniquePath(dir_.string(), c.name), in(c.want)) << c.name;
  }
}

TEST_F(UniquePathTest, DanglingLinkIsFreeToLookUpButNumbersStillRunOut) {
  // The lookup follows links, so a dangling one reads as free; the exclusive
  // create that follows refuses it, which the save endpoint relies on.
  fs::create_symlink(dir_ / "missing-target", dir_ / "x.png");
  EXPECT_EQ(uniquePath(dir_.string(), "x.png"), in("x.png"));

  touch("y");
  // Taking every number from 2 to kMaxNameNumber leaves none free, and uniquePath then returns "".
  for (int n = 2; n <= kMaxNameNumber; ++n) touch("y-" + std::to_string(n));
  EXPECT_EQ(uniquePath(dir_.string(), "y"), "");
}

TEST(NumberedPath, SplitsAtTheLastDot) {
  // Number 1 means the plain name. The split is at the last dot, so a.tar.gz becomes a.tar-7.gz.
  EXPECT_EQ(numberedPath("/f", "a.tar.gz", 1), "/f/a.tar.gz");
  EXPECT_EQ(numberedPath("/f", "a.tar.gz", 7), "/f/a.tar-7.gz");
  EXPECT_EQ(numberedPath("/f", "noext", 10000), "/f/noext-10000");
}

}  // namespace
}  // namespace lumora
