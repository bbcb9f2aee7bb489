// Keeps other sites away from the local API. The service has no login and a
// well-known port, so any page the user visits could post a form to it or reach
// it through a host name that resolves to 127.0.0.1.
#pragma once

#include <optional>
#include <string_view>

namespace lumora {

inline constexpr const char* kErrForeignSite = "拒绝来自其他站点的请求";

// Whether a request for `path` must be refused: an "/api/" request whose Host is
// not the service's own loopback address and port (127.0.0.1 or localhost), or
// whose Origin is present and is not one of the service's own origins.
// `origin` is nothing when the request carries no Origin header.
bool isForeignRequest(std::string_view path, std::string_view host,
                      std::optional<std::string_view> origin, int port);

}  // namespace lumora
