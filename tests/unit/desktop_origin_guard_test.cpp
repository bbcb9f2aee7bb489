#include "http/origin_guard.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(IsForeignRequest, Table) {
  struct Case {
    std::string path;
    std::string host;
    std::optional<std::string> origin;
    int port;
    bool foreign;
  };
  // A short alias so the table rows for requests without an Origin header stay compact.
  const std::nullopt_t none = std::nullopt;
  // A Host without a port passes only when the port is 80, and the host name matches regardless of
  // case. An https, "null" or empty Origin is flagged. "/api" and "/apix/" are not guarded, but
  // anything under "/api/" is.
  const Case cases[] = {
      // Same-origin pages and local tools.
      {"/api/save-path", "127.0.0.1:3210", none, 3210, false},
      {"/api/save-path", "localhost:3210", none, 3210, false},
      {"/api/save-path", "LocalHost:3210", none, 3210, false},
      {"/api/save-media", "127.0.0.1:3210", "http://127.0.0.1:3210", 3210, false},
      {"/api/save-media", "127.0.0.1:3210", "http://localhost:3210", 3210, false},
      {"/api/health", "127.0.0.1", none, 80, false},
      {"/api/health", "127.0.0.1:80", "http://127.0.0.1", 80, false},
      // Rebinding: a foreign name that resolves to the loopback address.
      {"/api/save-path", "evil.example:3210", none, 3210, true},
      {"/api/save-path", "127.0.0.1.evil.example:3210", none, 3210, true},
      {"/api/save-path", "127.0.0.2:3210", none, 3210, true},
      {"/api/save-path", "127.0.0.1:3211", none, 3210, true},
      {"/api/save-path", "127.0.0.1", none, 3210, true},
      {"/api/save-path", "", none, 3210, true},
      // Cross-site posts from pages of other origins.
      {"/api/save-path", "127.0.0.1:3210", "http://evil.example", 3210, true},
      {"/api/save-path", "127.0.0.1:3210", "https://127.0.0.1:3210", 3210, true},
      {"/api/save-path", "127.0.0.1:3210", "http://127.0.0.1:3211", 3210, true},
      {"/api/save-path", "127.0.0.1:3210", "http://127.0.0.1:3210.evil.example", 3210, true},
      {"/api/save-path", "127.0.0.1:3210", "null", 3210, true},
      {"/api/save-path", "127.0.0.1:3210", "", 3210, true},
      // Only the API is guarded; pages and assets are public anyway.
      {"/", "evil.example:3210", "http://evil.example", 3210, false},
      {"/assets/x.png", "evil.example:3210", none, 3210, false},
      {"/api", "evil.example:3210", none, 3210, false},
      {"/apix/", "evil.example:3210", none, 3210, false},
      {"/api/projects/p1", "evil.example:3210", none, 3210, true},
  };
  for (const auto& c : cases) {
    // The string_view points into the case's string, which outlives the call.
    std::optional<std::string_view> origin;
    if (c.origin) origin = *c.origin;
    EXPECT_EQ(isForeignRequest(c.path, c.host, origin, c.port), c.foreign)
        << c.path << " host=" << c.host << " origin=" << c.origin.value_or("(none)");
  }
}

}  // namespace
}  // namespace lumora
