// Outgoing HTTP requests (the images endpoint of the canvas back end).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora::platform {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct HttpReply {
  int status = 0;
  // The "Content-Type" header as sent; empty when there was none.
  std::string contentType;
  // At most the client's body cap.
  std::string body;
  // The server sent more than the cap; the rest was not read.
  bool truncated = false;
  // The body broke off after the headers had arrived (what was read is in `body`).
  std::string readError;
};

// Either a reply or the transport error that kept one from arriving.
struct HttpResult {
  std::optional<HttpReply> reply;
  std::string error;
};

struct HttpLimits {
  // Covers everything: connecting, sending, waiting and reading the reply.
  std::chrono::milliseconds timeout;
  size_t maxBody;
};

// A client over the platform's HTTP stack: http and https only, redirects
// followed, compressed replies decoded, proxies taken from the environment (never
// for loopback addresses). Safe to use from several threads at once.
class HttpClient {
 public:
  explicit HttpClient(HttpLimits limits) : limits_(limits) {}

  // Why `url` can't be requested (not an absolute http or https address), or nothing.
  static std::optional<std::string> checkURL(std::string_view url);

  HttpResult send(const HttpRequest& request) const;

  const HttpLimits& limits() const { return limits_; }

 private:
  HttpLimits limits_;
};

}  // namespace lumora::platform
