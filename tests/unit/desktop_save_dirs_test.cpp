#include "desktop/save_dirs.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(EncodeSaveDirs, FileShape) {
  EXPECT_EQ(encodeSaveDirs({}), "{}");
  // The input order is p2, p1, "", x; the output is sorted by key, with the empty key first.
  SaveDirs table{{"p2", "/m/b"}, {"p1", "D:\\Media\\p1"}, {"", "/empty-id"}, {"x", "/a&b <c>"}};
  EXPECT_EQ(encodeSaveDirs(table),
            "{\n"
            "  \"\": \"/empty-id\",\n"
            "  \"p1\": \"D:\\\\Media\\\\p1\",\n"
            "  \"p2\": \"/m/b\",\n"
            "  \"x\": \"/a\\u0026b \\u003cc\\u003e\"\n"
            "}");
}

TEST(DecodeSaveDirs, Table) {
  struct Case {
    std::string text;
    bool ok;
    size_t entries;
  };
  // "null" decodes to an empty table. A non-string value, an array, a cut-off text or trailing
  // text fails and sets an error.
  const Case cases[] = {
      {"{}", true, 0},
      {"null", true, 0},
      {"{\"p1\": \"/a\", \"p2\": \"/b\"}", true, 2},
      {"{\"p1\": \"/a\\u0026b\"}", true, 1},
      {"", false, 0},
      {"{\"p1\": ", false, 0},
      {"{\"p1\": 3}", false, 0},
      {"[\"/a\"]", false, 0},
      {"{\"p1\": \"/a\"} trailing", false, 0},
  };
  for (const auto& c : cases) {
    std::string err;
    auto table = decodeSaveDirs(c.text, &err);
    EXPECT_EQ(table.has_value(), c.ok) << c.text;
    if (table)
      EXPECT_EQ(table->size(), c.entries) << c.text;
    else
      EXPECT_FALSE(err.empty()) << c.text;
  }
  SaveDirs roundTrip{{"p1", "/a&b"}, {"中", "/媒体 文件"}};
  // The round trip includes non-ASCII keys and paths and passes nullptr for the error.
  EXPECT_EQ(decodeSaveDirs(encodeSaveDirs(roundTrip), nullptr), roundTrip);
}

}  // namespace
}  // namespace lumora
