/*
 * Matches request paths to handlers, with the foreign-site check in front. Each request first
 * passes isForeignRequest, then matchRoute. A path not already in clean form, or a subtree root
 * missing its slash, is redirected with 301 and keeps its query. Otherwise the longest matching
 * pattern picks the route, and "/next/" requests lose that prefix before the canvas tree serves
 * them.
 */
#include "http/router.h"

#include <array>
#include <utility>

#include "canvas/canvas.h"
#include "core/data_root.h"
#include "desktop/desktop.h"
#include "embed/static.h"
#include "http/origin_guard.h"

namespace lumora {
namespace {

struct Pattern {
  std::string_view pattern;
  Route route;
};

// Patterns ending in "/" match any path under them; the others match only exactly. "/" catches
// everything that no longer pattern takes.
constexpr std::array<Pattern, 12> kRoutes{{
    {"/api/config", Route::Config},
    {"/api/projects", Route::Projects},
    {"/api/projects/", Route::ProjectByID},
    {"/api/generate", Route::Generate},
    {"/api/pick-folder", Route::PickFolder},
    {"/api/save-path", Route::SavePath},
    {"/api/save-media", Route::SaveMedia},
    {"/api/open-folder", Route::OpenFolder},
    {"/api/health", Route::Health},
    {"/assets/", Route::Assets},
    {"/next/", Route::Next},
    {"/", Route::Studio},
}};

bool isSubtree(std::string_view p) { return !p.empty() && p.back() == '/'; }

// Adds a leading "/" and cleans while keeping a trailing slash, so matchRoute can compare the
// result with the raw path to decide on a redirect.
std::string cleanRequestPath(std::string_view p) {
  if (p.empty()) return "/";
  std::string rooted = p[0] == '/' ? std::string(p) : "/" + std::string(p);
  return cleanSlashPath(rooted, true);
}

void handleHealth(Exchange& ex) { writeJSON(ex, 200, json{{"dataRoot", dataRoot}, {"ok", true}}); }

}  // namespace

RouteMatch matchRoute(std::string_view path) {
  std::string clean = cleanRequestPath(path);
  // Any difference redirects: "/api//config" goes to "/api/config". The route in a redirect match
  // is not used.
  if (clean != path) return {true, clean, Route::Studio};
  const Pattern* best = nullptr;
  bool exactOnly = false;
  for (const auto& r : kRoutes) {
    // "/api/projects" is both an exact pattern and, with a slash added, a subtree root. This flag
    // stops it from being redirected to "/api/projects/".
    if (r.pattern == path && !isSubtree(r.pattern)) exactOnly = true;
  }
  if (!exactOnly) {
    // A subtree root written without its slash goes to the subtree.
    std::string withSlash = std::string(path) + "/";
    for (const auto& r : kRoutes)
      if (isSubtree(r.pattern) && r.pattern == withSlash) return {true, withSlash, Route::Studio};
  }
  for (const auto& r : kRoutes) {
    bool hit =
        isSubtree(r.pattern) ? path.substr(0, r.pattern.size()) == r.pattern : path == r.pattern;
    if (hit && (best == nullptr || r.pattern.size() > best->pattern.size())) best = &r;
  }
  return {false, {}, best->route};
}

Handler newRouter(const EmbeddedTree& webTree, const EmbeddedTree& nextTree, int port) {
  Handler studio = newStaticHandler(webTree);
  Handler next = newStaticHandler(nextTree);
  Handler assets = assetsHandler(webTree, serveGeneratedAsset);
  return [studio, next, assets, port](Exchange& ex) {
    // The header value is kept in a local so the view in origin stays valid. has_header tells a
    // missing Origin apart from an empty one.
    const std::string originHeader = ex.req.get_header_value("Origin");
    std::optional<std::string_view> origin;
    if (ex.req.has_header("Origin")) origin = originHeader;
    // Runs before routing, so a foreign request is refused even where a redirect would apply.
    if (isForeignRequest(ex.req.path, ex.req.get_header_value("Host"), origin, port)) {
      writeErr(ex, 403, kErrForeignSite);
      return;
    }
    RouteMatch m = matchRoute(ex.req.path);
    if (m.redirect) {
      std::string location = m.location;
      auto q = ex.req.target.find('?');
      // Carries the query string over to the redirect target.
      if (q != std::string::npos) location += ex.req.target.substr(q);
      ex.res.set_redirect(location, 301);
      return;
    }
    switch (m.route) {
      case Route::Config:
        handleConfig(ex);
        break;
      case Route::Projects:
        handleProjects(ex);
        break;
      case Route::ProjectByID:
        handleProjectByID(ex);
        break;
      case Route::Generate:
        handleGenerate(ex);
        break;
      case Route::PickFolder:
        handlePickFolder(ex);
        break;
      case Route::SavePath:
        handleSavePath(ex);
        break;
      case Route::SaveMedia:
        handleSaveMedia(ex);
        break;
      case Route::OpenFolder:
        handleOpenFolder(ex);
        break;
      case Route::Health:
        handleHealth(ex);
        break;
      case Route::Assets:
        assets(ex);
        break;
      case Route::Next:
        // Strips "/next" but keeps the slash, so "/next/a.js" is served as "/a.js" from the canvas
        // tree.
        ex.path = ex.req.path.substr(std::string_view("/next").size());
        next(ex);
        break;
      case Route::Studio:
        studio(ex);
        break;
    }
  };
}

}  // namespace lumora
