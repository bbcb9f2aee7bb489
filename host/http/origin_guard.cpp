#include "http/origin_guard.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace lumora {
namespace {

bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// "127.0.0.1:port" or "localhost:port" (the port may be left out only when it is 80).
bool isOwnAuthority(std::string_view authority, int port) {
  // The port is matched as a suffix. With port 8080, "localhost:8080" leaves the name "localhost".
  // A bare "localhost" passes only when the port is 80.
  std::string withPort = ":" + std::to_string(port);
  std::string_view name = authority;
  if (authority.size() > withPort.size() &&
      authority.substr(authority.size() - withPort.size()) == withPort) {
    name = authority.substr(0, authority.size() - withPort.size());
  } else if (port != 80) {
    return false;
  }
  // localhost is compared without regard to case, the numeric address exactly. Any other name,
  // including other loopback spellings, is refused.
  return name == "127.0.0.1" || equalFold(name, "localhost");
}

}  // namespace

bool isForeignRequest(std::string_view path, std::string_view host,
                      std::optional<std::string_view> origin, int port) {
  if (path.substr(0, 5) != "/api/") return false;
  if (!isOwnAuthority(host, port)) return true;
  // A request without an Origin header is judged on Host alone.
  if (!origin) return false;
  constexpr std::string_view kScheme = "http://";
  if (origin->size() <= kScheme.size() || !equalFold(origin->substr(0, kScheme.size()), kScheme))
    return true;
  return !isOwnAuthority(origin->substr(kScheme.size()), port);
}

}  // namespace lumora
