// The image generation proxy: one page request, one call to the images endpoint.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas/config.h"
#include "http/json.h"
#include "platform/http_client.h"

namespace lumora {

// A provider may take minutes for several large images; one call, then one
// download per image URL, each gets this long.
inline constexpr std::chrono::seconds kProviderTimeout{180};
// Four large images as Base64 fit well within this; more is not read.
inline constexpr size_t kMaxProviderReply = 64 * 1024 * 1024;

struct GenRequest {
  std::string prompt;
  std::string size;
  std::string model;
  int64_t n = 0;
  std::string quality;
  bool transparent = false;
  int64_t compression = 0;
};

// The JSON body sent to the images endpoint. `req` carries the trimmed prompt and
// the model and size already chosen.
json imagesPayload(const GenRequest& req);

// `text` cut after its first 300 bytes, with "..." when it was longer.
std::string cutForMessage(std::string_view text);

// What the page gets: a status and the JSON reply.
struct GenOutcome {
  int status = 200;
  json body;
};

// Everything after the page's request has been read and its prompt checked:
// settings applied, the endpoint called through `client`, images stored.
GenOutcome generateImages(const AppConfig& cfg, GenRequest req, const platform::HttpClient& client);

}  // namespace lumora
