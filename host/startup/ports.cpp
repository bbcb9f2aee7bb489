/*
 * Picks the loopback port for the HTTP service. A preferred port of 1 or more is the only
 * candidate; otherwise the default ports are tried in order. Each candidate gets a fresh
 * HttpService, and the first successful bind is returned. Every failure is logged and kept as the
 * error.
 */
#include "startup/ports.h"

#include <vector>

#include "core/log.h"

namespace lumora {

Listener listenLoopback(int64_t preferred) {
  std::vector<int64_t> candidates;
  if (preferred >= 1)
    candidates.push_back(preferred);
  else
    candidates.assign(kDefaultPorts.begin(), kDefaultPorts.end());
  Listener out;
  for (int64_t port : candidates) {
    auto service = std::make_unique<HttpService>();
    // Ports above 65535 fail without a bind attempt, with an error in the same form as a failed
    // listen.
    int p = port > 65535 ? -1 : static_cast<int>(port);
    auto err =
        p < 0
            ? std::optional<std::string>(fmt::format("listen tcp 127.0.0.1:{}: invalid port", port))
            : service->bind(p);
    if (!err) {
      out.service = std::move(service);
      out.port = p;
      // Clears errors left by earlier failed candidates, so a bound listener carries no error.
      out.error.clear();
      return out;
    }
    logf("端口 {} 不可用: {}", port, *err);
    out.error = *err;
  }
  return out;
}

}  // namespace lumora
