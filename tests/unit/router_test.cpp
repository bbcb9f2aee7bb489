/*
 * Runs a table of request paths through matchRoute and checks each result. A case either expects a
 * redirect to a given location or a plain match with a given Route. The table covers exact and
 * prefix matching, Studio as the fallback for unknown paths, and redirects for paths that are not
 * in clean form.
 */
#include "http/router.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(MatchRoute, Table) {
  struct Case {
    std::string path;
    bool redirect;
    std::string location;
    Route route;
  };
  // "/api/config/" falls back to Studio while "/api/projects/" is ProjectByID, so trailing-slash
  // handling differs per endpoint. "/nextx" is not under "/next". A bare "/next", doubled slashes
  // and dot segments redirect to the cleaned path, with ".." above the root clamped to "/".
  const Case cases[] = {
      {"/", false, "", Route::Studio},
      {"/canvas/abc", false, "", Route::Studio},
      {"/api/config", false, "", Route::Config},
      {"/api/config/", false, "", Route::Studio},
      {"/api/projects", false, "", Route::Projects},
      {"/api/projects/", false, "", Route::ProjectByID},
      {"/api/projects/abc", false, "", Route::ProjectByID},
      {"/api/generate", false, "", Route::Generate},
      {"/api/pick-folder", false, "", Route::PickFolder},
      {"/api/save-path", false, "", Route::SavePath},
      {"/api/save-media", false, "", Route::SaveMedia},
      {"/api/open-folder", false, "", Route::OpenFolder},
      {"/api/health", false, "", Route::Health},
      {"/api/unknown", false, "", Route::Studio},
      {"/assets/index-1.js", false, "", Route::Assets},
      {"/next/", false, "", Route::Next},
      {"/next/app.js", false, "", Route::Next},
      {"/nextx", false, "", Route::Studio},
      {"/next", true, "/next/", Route::Studio},
      {"/assets", true, "/assets/", Route::Studio},
      {"/api/../next/", true, "/next/", Route::Studio},
      {"/a//b", true, "/a/b", Route::Studio},
      {"/./x", true, "/x", Route::Studio},
      {"/../../secret.txt", true, "/secret.txt", Route::Studio},
      {"/next/./", true, "/next/", Route::Studio},
      {"/x/..", true, "/", Route::Studio},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RouteMatch m = matchRoute(c.path);
    EXPECT_EQ(m.redirect, c.redirect);
    // The route is compared only for non-redirect cases.
    if (c.redirect)
      EXPECT_EQ(m.location, c.location);
    else
      EXPECT_EQ(m.route, c.route);
  }
}

}  // namespace
}  // namespace lumora
