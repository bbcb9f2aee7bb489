/*
 * Tests the core file helpers: joinPath cleaning, writeFileAtomic replacement, initDataRoot folder
 * setup and the shape of formatLogLine. writeFileAtomic and initDataRoot return a value that tests
 * false on success and holds an error otherwise.
 */
#include "core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <regex>

#include "core/data_root.h"
#include "core/log.h"

namespace lumora {
namespace {
namespace fs = std::filesystem;

// Fresh folder per test, named by pid and test name, removed again in TearDown.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           fs::path("lumora-unit-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST(JoinPath, Cleans) {
  // Duplicate slashes, "." parts and trailing slashes are dropped, and more than two parts may be
  // joined.
  EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(joinPath("/a", "./b/"), "/a/b");
  EXPECT_EQ(joinPath("/a//x", "b", "c.json"), "/a/x/b/c.json");
}

TEST_F(TempDir, WriteFileAtomicReplacesWholeFileWithMode) {
  std::string p = (dir_ / "config.json").string();
  ASSERT_FALSE(writeFileAtomic(p, "first", 0600));
  ASSERT_FALSE(writeFileAtomic(p, "second", 0600));
  EXPECT_EQ(*readFile(p), "second");
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  // Masking with 0777 drops the file-type bits, so only the permission bits are compared.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary files are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(TempDir, WriteFileAtomicIntoMissingFolderFails) {
  // A missing parent folder makes the write fail; it is not created.
  EXPECT_TRUE(writeFileAtomic((dir_ / "nope" / "x.json").string(), "x"));
}

// Existing content under projects must survive while the missing assets folder is created.
TEST_F(TempDir, InitDataRootCreatesMissingFoldersAndKeepsOthers) {
  fs::create_directories(dir_ / "lumora-data" / "projects");
  std::ofstream(dir_ / "lumora-data" / "projects" / "p.json") << "{}";
  ASSERT_FALSE(initDataRoot(dir_.string()));
  EXPECT_TRUE(fs::is_directory(dir_ / "lumora-data" / "assets"));
  EXPECT_TRUE(fs::exists(dir_ / "lumora-data" / "projects" / "p.json"));
  EXPECT_EQ(dataRoot, (dir_ / "lumora-data").string());
}

TEST_F(TempDir, InitDataRootStopsAtAPlainFile) {
  std::ofstream(dir_ / "lumora-data") << "x";
  auto err = initDataRoot(dir_.string());
  ASSERT_TRUE(err);
  // dataRoot is set even though the call failed, and no subfolders are made under the plain file.
  EXPECT_EQ(dataRoot, (dir_ / "lumora-data").string());
  EXPECT_FALSE(fs::exists(dir_ / "lumora-data" / "projects"));
}

// Timestamps carry microseconds unless the second argument is false. A newline is added only when
// the text doesn't already end with one, so there is always exactly one.
TEST(FormatLogLine, Shape) {
  std::string a = formatLogLine("hello");
  EXPECT_TRUE(
      std::regex_match(a, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{6} hello\n)")))
      << a;
  std::string b = formatLogLine("ends\n");
  EXPECT_EQ(b.substr(b.size() - 6), " ends\n") << b;
  EXPECT_EQ(std::count(b.begin(), b.end(), '\n'), 1);
  std::string c = formatLogLine("short", false);
  EXPECT_TRUE(std::regex_match(c, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} short\n)")))
      << c;
}

}  // namespace
}  // namespace lumora
