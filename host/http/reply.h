// One request/reply exchange as handlers see it, and the JSON reply helpers.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "http/json.h"

namespace lumora {

// JSON bodies are small records; anything larger is refused rather than buffered.
inline constexpr size_t kMaxJSONBody = 16 * 1024 * 1024;

struct Exchange {
  const httplib::Request& req;
  httplib::Response& res;
  // Streaming access to the request body; null for methods without one (GET, HEAD).
  const httplib::ContentReader* reader = nullptr;
  // The path the handler serves (the router strips "/next" for the canvas tree).
  std::string path;
  bool bodyConsumed = false;

  const std::string& method() const { return req.method; }

  // Reads the whole request body into `out`. False when the read failed or the
  // body is longer than `limit`.
  bool readBody(std::string& out, size_t limit = kMaxJSONBody);

  // Multipart streaming: see httplib::ContentReader. Marks the body consumed.
  bool readMultipart(const httplib::MultipartContentHeader& header,
                     const httplib::ContentReceiver& receiver);

  // Reads and drops whatever body the handler left unread, so the connection can
  // carry the next request.
  void drainBody();
};

using Handler = std::function<void(Exchange&)>;

// Sets "Content-Type: application/json; charset=utf-8", the status, and the value.
void writeJSON(Exchange& ex, int status, const json& value);
// writeJSON with {"error": message}.
void writeErr(Exchange& ex, int status, std::string_view message);

inline constexpr const char* kErrMethod = "不支持的方法";
inline constexpr const char* kErrBadJSON = "请求体不是合法 JSON";

}  // namespace lumora
