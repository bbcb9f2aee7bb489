// The HTTP/1.1 service on a loopback port.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "http/reply.h"

namespace httplib {
class Server;
}

namespace lumora {

// Tunables of the service, in one place.
inline constexpr const char* kLoopbackHost = "127.0.0.1";
// Idle keep-alive connections each hold a thread; browsers drop theirs sooner.
inline constexpr int kKeepAliveSeconds = 120;
// Reads and writes may stall for long on a slow client or a paused upload.
inline constexpr int kSocketTimeoutSeconds = 600;
inline constexpr size_t kKeepAliveMaxRequests = 10000;

class HttpService {
 public:
  HttpService();
  ~HttpService();

  // Binds 127.0.0.1:port; returns an error text in the style
  // "listen tcp 127.0.0.1:3210: bind: Address already in use".
  std::optional<std::string> bind(int port);
  int port() const { return port_; }

  void setHandler(Handler handler);
  // Serves until stopped; returns an error text when serving failed.
  std::optional<std::string> serve();
  void stop();

 private:
  std::unique_ptr<httplib::Server> server_;
  Handler handler_;
  int port_ = 0;
};

}  // namespace lumora
