/*
 * Tests MultipartReader, a push parser built with a boundary, a per-part header callback and a
 * body-chunk callback. It is driven by feed() calls, then finish(), and error() holds the message
 * after a failure. The parse helper cuts the input into fixed-size pieces to show that results
 * don't depend on where reads break. multipartBoundary is tested separately for pulling the
 * boundary out of a Content-Type value.
 */
#include "desktop/multipart.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumora {
namespace {

// Parts and bodies are parallel lists: each part callback pushes an empty body, and the body
// chunks that follow are appended to it.
struct Parsed {
  bool ok = false;
  std::string error;
  std::vector<MultipartPart> parts;
  std::vector<std::string> bodies;
};

// Feeds `body` in pieces of `piece` bytes, so delimiters and headers fall across reads.
Parsed parse(const std::string& body, size_t piece, const std::string& boundary = "XyZ") {
  Parsed p;
  MultipartReader r(
      boundary,
      [&](const MultipartPart& part) {
        p.parts.push_back(part);
        p.bodies.emplace_back();
        return true;
      },
      [&](const char* d, size_t n) {
        // Relies on a part callback always coming before that part's body chunks, or back() would
        // have no element.
        p.bodies.back().append(d, n);
        return true;
      });
  bool ok = true;
  // Stops at the first failed feed, and the last piece is shortened with min. For example, 10
  // bytes in pieces of 3 are fed as 3, 3, 3 and 1.
  for (size_t i = 0; ok && i < body.size(); i += piece)
    ok = r.feed(body.data() + i, std::min(piece, body.size() - i));
  // finish() runs only when every feed succeeded, and it must succeed too.
  p.ok = ok && r.finish();
  p.error = r.error();
  return p;
}

// The preamble and epilogue are ignored, trailing spaces after a delimiter are accepted and header
// names match regardless of case. The file body holds "--XyZ" without a line break before it and
// "--Xy" after one; neither delimits. The CRLF before the closing delimiter belongs to the
// delimiter.
const std::string kForm =
    "preamble to ignore\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"projectId\"\r\n"
    "\r\n"
    "p1\r\n"
    "--XyZ  \r\n"
    "content-disposition: form-data; name=\"name\"\r\n"
    "\r\n"
    "a \"b\".png\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"file\"; filename=\"say \\\"hi\\\".png\"\r\n"
    "Content-Type: image/png\r\n"
    "\r\n"
    "\x89PNG\r\n-x--XyZ needs its line break to delimit\r\n\r\n--Xy\r\n"
    "--XyZ--\r\n"
    "epilogue to ignore";

TEST(MultipartReader, PartsInAnyPieceSize) {
  // A piece size of 1 splits every delimiter and header across feeds, while 100000 passes the
  // whole form in one feed.
  for (size_t piece : {1u, 2u, 3u, 7u, 64u, 100000u}) {
    Parsed p = parse(kForm, piece);
    ASSERT_TRUE(p.ok) << piece << ": " << p.error;
    ASSERT_EQ(p.parts.size(), 3u) << piece;
    EXPECT_EQ(p.parts[0].name, "projectId");
    EXPECT_EQ(p.parts[0].filename, "");
    EXPECT_EQ(p.bodies[0], "p1");
    EXPECT_EQ(p.parts[1].name, "name");
    EXPECT_EQ(p.bodies[1], "a \"b\".png");
    EXPECT_EQ(p.parts[2].name, "file");
    EXPECT_EQ(p.parts[2].filename, "say \"hi\".png");
    EXPECT_EQ(p.bodies[2], "\x89PNG\r\n-x--XyZ needs its line break to delimit\r\n\r\n--Xy");
  }
}

TEST(MultipartReader, Malformed) {
  struct Case {
    std::string body;
    std::string error;
  };
  // A missing delimiter, an unterminated delimiter or unfinished headers all give the same EOF
  // message. Text right after the boundary is a malformed line, and 20000 header bytes exceed the
  // reader's header limit.
  const Case cases[] = {
      {"", "multipart: NextPart: unexpected EOF"},
      {"--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue",
       "multipart: NextPart: unexpected EOF"},
      {"--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n--XyZ",
       "multipart: NextPart: unexpected EOF"},
      {"--XyZ\r\nContent-Disposition: form-data; name=\"a\"",
       "multipart: NextPart: unexpected EOF"},
      {"--XyZjunk\r\n", "multipart: malformed boundary line"},
      {"--XyZ\r\n" + std::string(20000, 'h'), "multipart: part headers too large"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.body, 5);
    EXPECT_FALSE(p.ok) << c.body.substr(0, 60);
    EXPECT_EQ(p.error, c.error) << c.body.substr(0, 60);
  }
}

TEST(MultipartReader, HeaderVariants) {
  // Shows an unquoted name, and an extended filename* value with a UTF-8 charset prefix and
  // percent-encoding. It also covers a part with no headers, an empty body, and an attachment
  // disposition.
  Parsed p = parse(
      "--b\r\nContent-Disposition: form-data; name=file; "
      "filename*=UTF-8''%E5%9B%BE%20a.png\r\n\r\nx\r\n"
      "--b\r\n\r\nno headers\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"f\"; "
      "filename=\"C:\\dir\\a\\\\b\\\"c.png\"\r\n\r\n\r\n"
      "--b\r\nContent-Disposition: attachment; name=\"x\"\r\n\r\ny\r\n--b--",
      4, "b");
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.parts.size(), 4u);
  EXPECT_EQ(p.parts[0].name, "file");
  // The percent-encoded bytes decode to the UTF-8 character and the space shown in the expected
  // value.
  EXPECT_EQ(p.parts[0].filename, "图 a.png");
  EXPECT_EQ(p.parts[1].name, "");
  EXPECT_EQ(p.bodies[1], "no headers");
  // Backslashes before letters are kept; before a quote or a backslash they escape it.
  EXPECT_EQ(p.parts[2].filename, "C:\\dir\\a\\b\"c.png");
  EXPECT_EQ(p.parts[3].name, "") << "only form-data dispositions name a field";
}

TEST(MultipartReader, CallbacksCanStopTheRead) {
  MultipartReader r(
      "b", [](const MultipartPart&) { return true; }, [](const char*, size_t) { return false; });
  std::string body = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nxx\r\n--b--";
  EXPECT_FALSE(r.feed(body.data(), body.size()));
  // A stop by a callback leaves error() empty, which tells it apart from a parse failure.
  EXPECT_EQ(r.error(), "");
  // After a stop, finish() fails as well.
  EXPECT_FALSE(r.finish());
}

TEST(MultipartBoundary, Table) {
  struct Case {
    std::string contentType;
    std::optional<std::string> boundary;
  };
  // The type and parameter name match regardless of case, and quoted values may hold spaces and
  // semicolons. A missing or empty boundary, or a type other than multipart/form-data, yields
  // nullopt.
  const Case cases[] = {
      {"multipart/form-data; boundary=abc", "abc"},
      {"Multipart/Form-Data; charset=utf-8; BOUNDARY=\"a b;c\"", "a b;c"},
      {"multipart/form-data;boundary=----WebKitFormBoundaryx1", "----WebKitFormBoundaryx1"},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/mixed; boundary=abc", std::nullopt},
      {"application/json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(multipartBoundary(c.contentType, &err), c.boundary) << c.contentType;
    // An error message is required only when no boundary is returned.
    if (!c.boundary) EXPECT_FALSE(err.empty());
  }
}

}  // namespace
}  // namespace lumora
