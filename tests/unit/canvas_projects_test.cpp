/*
 * Tests canvas project records: which IDs are valid, how an ID is built from a millisecond time,
 * and how a record is read from JSON. It also covers creating, listing, reading and writing
 * project files under the fixture's data root. Among these are concurrent creation and an ID that
 * tries to leave the folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "canvas/projects.h"
#include "canvas_support.h"
#include "core/files.h"

namespace lumora {
namespace {
namespace fs = std::filesystem;

// Valid IDs are 1 to 64 ASCII letters, digits, hyphens or underscores. Dots, separators, spaces,
// non-ASCII text and NUL are all rejected.
TEST(ProjectID, ValidityTable) {
  const std::pair<std::string, bool> cases[] = {
      {"p1700000000123123", true},
      {"A-z_09", true},
      {std::string(64, 'a'), true},
      {"", false},
      {std::string(65, 'a'), false},
      {"a.b", false},
      {"..", false},
      {"a/b", false},
      {"a\\b", false},
      {"a b", false},
      {"项目", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [id, ok] : cases) EXPECT_EQ(isValidProjectID(id), ok) << id;
}

// The ID is "p", then the milliseconds, then their last three digits zero-padded: 5 gives "p5005".
TEST(ProjectID, RepeatsTheLastThreeDigits) {
  EXPECT_EQ(projectIDFor(1700000000007), "p1700000000007007");
  EXPECT_EQ(projectIDFor(1700000000123), "p1700000000123123");
  EXPECT_EQ(projectIDFor(5), "p5005");
}

// Key case is ignored, so "ID" fills id. A member of the wrong type, or a non-object, rejects the
// whole record. A null canvas leaves canvas empty, and ordered_json keeps the member order.
TEST(ProjectFromJSON, MemberTypesAndCase) {
  auto p = projectFromJSON(
      ordered_json::parse(R"({"ID":"x","name":"n","createdAt":2,"canvas":{"b":1,"a":2}})"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->id, "x");
  EXPECT_EQ(p->createdAt, 2);
  ASSERT_TRUE(p->canvas);
  EXPECT_EQ(p->canvas->dump(), R"({"b":1,"a":2})");  // member order as written
  for (const char* bad :
       {R"({"id":5})", R"({"createdAt":"1"})", R"({"updatedAt":1.5})", "[]", "\"x\""}) {
    EXPECT_FALSE(projectFromJSON(ordered_json::parse(bad))) << bad;
  }
  auto noCanvas = projectFromJSON(ordered_json::parse(R"({"id":"x","canvas":null})"));
  ASSERT_TRUE(noCanvas);
  EXPECT_FALSE(noCanvas->canvas);
}

// The file uses a two-space indent, and updatedAt starts equal to createdAt.
TEST_F(CanvasDataRoot, NewProjectFileHoldsTheDefaultCanvas) {
  auto p = createProject("名字", 1700000000042);
  ASSERT_TRUE(p) << p.error;
  EXPECT_EQ(p.value->id, "p1700000000042042");
  auto text = readFile((root() / "projects" / "p1700000000042042.json").string());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n  \"id\": \"p1700000000042042\",\n  \"name\": \"名字\",\n  \"createdAt\": "
            "1700000000042,\n"
            "  \"updatedAt\": 1700000000042,\n  \"canvas\": {\n    \"nodes\": [],\n    "
            "\"connections\": [],\n"
            "    \"view\": {\n      \"x\": 0,\n      \"y\": 0,\n      \"scale\": 1\n    }\n  }\n}");
  EXPECT_EQ(readProject(p.value->id).value->canvas->dump(), kDefaultCanvas);
}

// Eight threads create projects in the same millisecond. Every one must get its own ID, one of
// them the plain ID for that time, and the folder must hold exactly one file per project.
TEST_F(CanvasDataRoot, CreationsInTheSameMillisecondNeverReplaceEachOther) {
  constexpr int kThreads = 8;
  const int64_t millis = 1700000000999;
  std::vector<std::string> ids(kThreads);
  std::vector<std::thread> workers;
  for (int i = 0; i < kThreads; ++i) {
    workers.emplace_back([&, i] {
      auto p = createProject("画布" + std::to_string(i), millis);
      if (p) ids[i] = p.value->id;
    });
  }
  for (auto& w : workers) w.join();
  std::set<std::string> unique(ids.begin(), ids.end());
  EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads));
  EXPECT_FALSE(unique.count(""));
  EXPECT_TRUE(unique.count("p1700000000999999"));
  EXPECT_EQ(filesIn(root() / "projects"), static_cast<size_t>(kThreads));  // no temporaries left
  std::set<std::string> names;
  for (const auto& p : listProjects()) names.insert(p.name);
  EXPECT_EQ(names.size(), static_cast<size_t>(kThreads));
}

// Only regular files ending in lowercase ".json" that parse with the right member types are
// listed, in file-name order. The id comes from inside the file, and listed entries carry no
// canvas.
TEST_F(CanvasDataRoot, ListTakesOnlyReadableRecordsInFileNameOrder) {
  fs::path dir = root() / "projects";
  auto put = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
  };
  put("b.json",
      R"({"id":"b-inside","name":"B","createdAt":1,"updatedAt":2,"canvas":{"big":true}})");
  put("a.json", R"({"id":"a","name":"A"})");
  put("notes.txt", R"({"id":"txt"})");
  put("UPPER.JSON", R"({"id":"upper"})");
  put("broken.json", "{not json");
  put("typed.json", R"({"id":7})");
  fs::create_directory(dir / "folder.json");
  auto list = listProjects();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "a");
  EXPECT_EQ(list[1].id, "b-inside");  // the id stored inside the file
  EXPECT_FALSE(list[1].canvas);
  EXPECT_FALSE(readProject("broken"));
  EXPECT_FALSE(readProject("folder"));
}

// An ID with a parent step must not create a file outside the projects folder; writeProject is
// expected to give a truthy result for it.
TEST_F(CanvasDataRoot, WriteProjectNeverLeavesTheFolder) {
  Project p;
  p.id = "../escaped";
  p.name = "x";
  EXPECT_TRUE(writeProject(p));
  EXPECT_FALSE(fs::exists(root() / "escaped.json"));
}

}  // namespace
}  // namespace lumora
