// Choosing the loopback port of the service.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "http/server.h"

namespace lumora {

// The studio's data belongs to the page origin, which includes the port: 3210 is
// the home port, the others are fallbacks.
inline constexpr std::array<int, 5> kDefaultPorts{3210, 3211, 3212, 3213, 3214};

struct Listener {
  std::unique_ptr<HttpService> service;  // bound, not yet serving; null on failure
  int port = 0;
  std::string error;  // the last attempt's error when nothing could be bound
};

// Binds `preferred` alone when it is 1 or more, else the default ports in order,
// logging each port that fails.
Listener listenLoopback(int64_t preferred);

}  // namespace lumora
