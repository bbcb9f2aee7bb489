/*
 * Checks that parseReplyJSON accepts the same texts as json::parse and gives equal values. It must
 * reject any text that is not exactly one JSON value, including input nested 600 levels deep. Each
 * unpaired UTF-16 surrogate escape must become U+FFFD, and an 8 MiB string must come back at full
 * length. Each test calls parseReplyJSON directly; the result tests as a bool and dereferences to
 * a json value.
 */
#include <gtest/gtest.h>

#include <string>

#include "canvas/reply_json.h"

namespace lumora {
namespace {

TEST(ParseReplyJSON, SameValuesAsTheGeneralReader) {
  const char* texts[] = {
      R"({"data":[{"b64_json":"iVBORw0KGgo=","url":""}],"created":1700000000})",
      R"( {"error":{"message":"bad \"key\" \\ \/ \b\f\n\r\t \u00e9 \u4e2d \ud83d\ude00","code":null}} )",
      R"([1,-0,2.5,-1e3,1E+2,0.1,12345678901234567890,-9223372036854775808,true,false,null,{},[],""])",
      R"({"a":1,"a":2,"B":[[[]]]})",
      R"("plain")",
      "\"\xe4\xb8\xad\xe6\x96\x87\"",
  };
  for (const char* text : texts) {
    auto got = parseReplyJSON(text);
    ASSERT_TRUE(got) << text;
    EXPECT_EQ(*got, json::parse(text)) << text;
  }
}

TEST(ParseReplyJSON, RejectsWhatIsNotOneJSONValue) {
  // Six hundred opening brackets followed by six hundred closing ones are well-formed JSON, so
  // rejecting them shows the parser caps nesting depth below 600.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  const std::string bad[] = {
      "",         "  ",        "{",        R"({"a":1} x)", R"({"a":1}{})", R"({"a" 1})",
      R"({a:1})", "[1,]",      "[,1]",     R"({"a":1,})",  "01",           "1.",
      ".5",       "-",         "1e",       "+1",           "tru",          "nulll",
      R"("\x")",  R"("\u12")", "\"a\nb\"", R"("open)",     deep,
  };
  // Only the first 40 characters are printed, so the 1200-character deep case keeps the failure
  // message short.
  for (const auto& text : bad) EXPECT_FALSE(parseReplyJSON(text)) << text.substr(0, 40);
}

TEST(ParseReplyJSON, LoneSurrogatesBecomeReplacementCharacters) {
  // Each lone surrogate, high or low, turns into EF BF BD, the UTF-8 form of U+FFFD, and the
  // letters around it are kept.
  EXPECT_EQ(*parseReplyJSON(R"("a\ud800b\udc00")"), json("a\xef\xbf\xbd"
                                                         "b\xef\xbf\xbd"));
}

TEST(ParseReplyJSON, LargeStringsArriveWhole) {
  std::string big(8 * 1024 * 1024, 'A');
  auto got = parseReplyJSON(R"({"data":[{"b64_json":")" + big + R"("}]})");
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["data"][0]["b64_json"].get_ref<const std::string&>().size(), big.size());
}

}  // namespace
}  // namespace lumora
