/*
 * Tests toJSONText, which writes compact JSON, and decodeJSONBody, which fills typed targets from
 * a request body by key.
 */
#include "http/json.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(ToJSONText, EscapesAndOrdering) {
  struct Case {
    json value;
    std::string want;
  };
  const Case cases[] = {
      {json{{"ok", true}, {"dataRoot", "/d"}}, "{\"dataRoot\":\"/d\",\"ok\":true}\n"},
      {json{{"path", "p"}, {"ok", true}, {"bytes", 12}},
       "{\"bytes\":12,\"ok\":true,\"path\":\"p\"}\n"},
      {json{{"error", "<b>&"}}, "{\"error\":\"\\u003cb\\u003e\\u0026\"}\n"},
      {json{{"s", "a\u2028b\u2029c"}}, "{\"s\":\"a\\u2028b\\u2029c\"}\n"},
      {json{{"s", "C:\\dir\\f \"q\"\n\t"}}, "{\"s\":\"C:\\\\dir\\\\f \\\"q\\\"\\n\\t\"}\n"},
      {json{{"s", std::string("a\xff"
                              "b")}},
       "{\"s\":\"a\xef\xbf\xbd"
       "b\"}\n"},
      {json{{"s", "中文"}}, "{\"s\":\"中文\"}\n"},
      {json{{"n", -3}, {"arr", json::array({1, "x"})}}, "{\"arr\":[1,\"x\"],\"n\":-3}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(toJSONText(c.value), c.want);
}

TEST(DecodeJSONBody, Table) {
  struct Case {
    std::string body;
    bool ok;
    std::string projectId;
    std::string path;
  };
  // Keys match regardless of case, text after the first value is ignored and the last duplicate
  // wins. Unknown keys are skipped, and a null, either for a field or for the whole body, leaves
  // targets untouched. A wrong type, an array, a string or a blank body fails.
  const Case cases[] = {
      {R"({"projectId":"a","path":"/x"})", true, "a", "/x"},
      {R"({"ProjectID":"a","PATH":"/x"})", true, "a", "/x"},
      {R"({"projectId":"a"} trailing text {)", true, "a", ""},
      {R"({"projectId":"a","projectId":"b"})", true, "b", ""},
      {R"({"other":1,"projectId":"a"})", true, "a", ""},
      {R"({"projectId":null})", true, "", ""},
      {R"(null)", true, "", ""},
      {R"({"projectId":5})", false, "", ""},
      {R"([1,2])", false, "", ""},
      {R"("text")", false, "", ""},
      {"", false, "", ""},
      {"   ", false, "", ""},
      {R"({"projectId":)", false, "", ""},
      {"not json", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    std::string projectId, path;
    // Each field pairs a key with a target pointer, and the pointer's type sets the JSON type that
    // is accepted.
    bool ok = decodeJSONBody(c.body, {{"projectId", &projectId}, {"path", &path}});
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(projectId, c.projectId);
      EXPECT_EQ(path, c.path);
    }
  }
}

TEST(DecodeJSONBody, NumbersAndPresence) {
  int64_t n = 0;
  bool has = false;
  // The optional third pointer reports whether the key was present. Strings and fractions are
  // refused for an int64 target, and a number is refused for a bool.
  EXPECT_TRUE(decodeJSONBody(R"({"N":3})", {{"n", &n, &has}}));
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(has);
  EXPECT_FALSE(decodeJSONBody(R"({"n":"3"})", {{"n", &n}}));
  EXPECT_FALSE(decodeJSONBody(R"({"n":1.5})", {{"n", &n}}));
  bool b = false;
  EXPECT_FALSE(decodeJSONBody(R"({"b":1})", {{"b", &b}}));
}

}  // namespace
}  // namespace lumora
