// The service's route table.
#pragma once

#include <string>
#include <string_view>

#include "embed/pack.h"
#include "http/reply.h"

namespace lumora {

enum class Route {
  Config,
  Projects,
  ProjectByID,
  Generate,
  PickFolder,
  SavePath,
  SaveMedia,
  OpenFolder,
  Health,
  Assets,
  Next,
  Studio,
};

struct RouteMatch {
  bool redirect = false;
  std::string location;  // for a redirect: the target path (the caller adds the query)
  Route route = Route::Studio;
};

// Maps a request path to its route, or to a permanent redirect for uncleaned paths
// and for subtree roots written without their trailing slash.
RouteMatch matchRoute(std::string_view path);

// The handler of the whole service over the studio tree and the canvas tree;
// `port` is the bound port, the only one whose pages may use the API.
Handler newRouter(const EmbeddedTree& webTree, const EmbeddedTree& nextTree, int port);

}  // namespace lumora
