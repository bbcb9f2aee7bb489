#include "http/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

namespace lumora {
namespace {

// Every connection gets a thread of its own, so idle keep-alive connections and
// requests that wait for minutes (a folder dialog, a slow provider) never hold
// up other requests.
class ThreadPerConnection final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { std::thread(std::move(fn)).detach(); }
  void shutdown() override {}
};

// Tries the bind the way the server will, to learn why a port is unusable.
std::optional<std::string> probeBind(int port) {
  std::string addr = fmt::format("{}:{}", kLoopbackHost, port);
  if (port <= 0 || port > 65535) return fmt::format("listen tcp {}: invalid port", addr);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fmt::format("listen tcp {}: socket: {}", addr, std::strerror(errno));
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, kLoopbackHost, &sa.sin_addr);
  std::optional<std::string> err;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    err = fmt::format("listen tcp {}: bind: {}", addr, std::strerror(errno));
  } else if (::listen(fd, 1) != 0) {
    err = fmt::format("listen tcp {}: listen: {}", addr, std::strerror(errno));
  }
  ::close(fd);
  return err;
}

// Every request gets the whole reply: the library would otherwise cut a "200 OK"
// body down to a requested byte range. The request object belongs to the server
// loop and is not const there, so clearing the parsed ranges is safe.
void ignoreRanges(const httplib::Request& req) {
  const_cast<httplib::Request&>(req).ranges.clear();
}

// The library listens with a backlog of 5, so a burst of connects (a page loading
// many files at once) could be reset. Listening again on the bound socket raises it.
void widenBacklog(int port) {
  for (int fd = 3; fd < 4096; ++fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET)
      continue;
    int listening = 0;
    socklen_t optLen = sizeof listening;
    if (ntohs(sa.sin_port) == port &&
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) == 0 && listening != 0) {
      ::listen(fd, SOMAXCONN);
      return;
    }
  }
}

}  // namespace

HttpService::HttpService() : server_(std::make_unique<httplib::Server>()) {
  auto& s = *server_;
  s.new_task_queue = [] { return new ThreadPerConnection(); };
  s.set_keep_alive_max_count(kKeepAliveMaxRequests);
  s.set_keep_alive_timeout(kKeepAliveSeconds);
  s.set_read_timeout(kSocketTimeoutSeconds, 0);
  s.set_write_timeout(kSocketTimeoutSeconds, 0);
  s.set_tcp_nodelay(true);

  auto plain = [this](const httplib::Request& req, httplib::Response& res) {
    ignoreRanges(req);
    Exchange ex{req, res, nullptr, req.path};
    if (handler_) handler_(ex);
  };
  auto withBody = [this](const httplib::Request& req, httplib::Response& res,
                         const httplib::ContentReader& reader) {
    ignoreRanges(req);
    // A request with neither Content-Length nor Transfer-Encoding has no body;
    // reading one would wait until the client closes the connection.
    bool hasBody = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
    Exchange ex{req, res, hasBody ? &reader : nullptr, req.path};
    if (handler_) handler_(ex);
    ex.drainBody();
  };
  const std::string any = ".*";
  s.Get(any, plain);  // also serves HEAD
  s.Options(any, plain);
  s.Delete(any, withBody);
  s.Post(any, withBody);
  s.Put(any, withBody);
  s.Patch(any, withBody);
}

HttpService::~HttpService() = default;

std::optional<std::string> HttpService::bind(int port) {
  if (auto err = probeBind(port)) return err;
  if (!server_->bind_to_port(kLoopbackHost, port)) {
    return fmt::format("listen tcp {}:{}: bind: {}", kLoopbackHost, port,
                       std::strerror(EADDRINUSE));
  }
  port_ = port;
  widenBacklog(port);
  return std::nullopt;
}

void HttpService::setHandler(Handler handler) { handler_ = std::move(handler); }

std::optional<std::string> HttpService::serve() {
  if (!server_->listen_after_bind()) return "accept: listener failed";
  return std::nullopt;
}

void HttpService::stop() { server_->stop(); }

}  // namespace lumora
