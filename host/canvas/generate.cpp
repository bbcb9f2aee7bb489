/*
 * Proxies one image generation request. handleGenerate decodes the page's body, then
 * generateImages fills in defaults from the settings, posts imagesPayload to the provider's images
 * endpoint and checks the reply. Each returned image, whether Base64 or a URL, is stored through
 * the asset functions on several threads at once, and the page gets the '/assets/' paths in reply
 * order. Failures come back as a status plus a JSON object with a single 'error' member.
 */
#include "canvas/generate.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "canvas/assets.h"
#include "canvas/canvas.h"
#include "canvas/common.h"
#include "canvas/reply_json.h"
#include "core/log.h"

namespace lumora {
namespace {

constexpr size_t kMessageCut = 300;

GenOutcome failure(int status, std::string message) {
  return {status, json{{"error", std::move(message)}}};
}

// The name is lower-cased first, so 'GPT-Image-1' matches too.
bool containsGptImage(std::string_view model) {
  std::string lower(model);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("gpt-image") != std::string::npos;
}

// One image of the provider's reply.
struct ImageEntry {
  // Both point into the parsed reply document, so they stay valid only while it lives; null means
  // the member was missing or null.
  std::string* b64 = nullptr;
  std::string* url = nullptr;
};

// The members of the reply that are read; nothing when a member has the wrong type.
struct ImagesReply {
  std::vector<ImageEntry> data;
  std::string errorMessage;
};

// A missing or null member gives nullptr and leaves ok untouched; a non-string sets ok to false so
// the caller can reject the whole reply.
std::string* stringMember(json& obj, std::string_view name, bool& ok) {
  json* v = findMember(obj, name);
  if (v == nullptr || v->is_null()) return nullptr;
  if (!v->is_string()) {
    ok = false;
    return nullptr;
  }
  return &v->get_ref<std::string&>();
}

std::optional<ImagesReply> readImagesReply(json& doc) {
  ImagesReply out;
  // A literal null reply reads as one with no images and no error.
  if (doc.is_null()) return out;
  if (!doc.is_object()) return std::nullopt;
  bool ok = true;
  if (json* err = findMember(doc, "error"); err && !err->is_null()) {
    if (!err->is_object()) return std::nullopt;
    if (auto* msg = stringMember(*err, "message", ok)) out.errorMessage = *msg;
  }
  if (json* data = findMember(doc, "data"); data && !data->is_null()) {
    if (!data->is_array()) return std::nullopt;
    for (auto& entry : *data) {
      if (entry.is_null()) {
        // A null entry keeps its place as an entry with neither member, which later stores
        // nothing.
        out.data.push_back({});
        continue;
      }
      if (!entry.is_object()) return std::nullopt;
      ImageEntry e;
      e.b64 = stringMember(entry, "b64_json", ok);
      e.url = stringMember(entry, "url", ok);
      out.data.push_back(e);
    }
  }
  // Checked once at the end, so a wrongly typed b64_json, url or message anywhere rejects the
  // reply.
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

json imagesPayload(const GenRequest& req) {
  json payload{{"model", req.model}, {"prompt", req.prompt}, {"size", req.size}, {"n", req.n}};
  // Only models whose name lacks 'gpt-image' are asked for Base64 output explicitly.
  if (!containsGptImage(req.model)) payload["response_format"] = "b64_json";
  std::string quality(trimWhiteSpace(req.quality));
  // A blank quality or the value 自动 is not sent.
  if (!quality.empty() && quality != "自动") payload["quality"] = quality;
  if (req.transparent) payload["background"] = "transparent";
  // Compression is sent only within 1 to 100, so the default 0 leaves it out.
  if (req.compression >= 1 && req.compression <= 100)
    payload["output_compression"] = req.compression;
  return payload;
}

std::string cutForMessage(std::string_view text) {
  if (text.size() <= kMessageCut) return std::string(text);
  return std::string(text.substr(0, kMessageCut)) + "...";
}

GenOutcome generateImages(const AppConfig& cfg, GenRequest req,
                          const platform::HttpClient& client) {
  req.prompt = std::string(trimWhiteSpace(req.prompt));
  if (req.prompt.empty()) return failure(400, "提示词不能为空");
  if (cfg.apiKey.empty()) return failure(400, "尚未配置接口密钥，请先在设置里填写");
  if (req.model.empty()) req.model = cfg.model;
  if (req.size.empty()) req.size = cfg.size;
  // A count outside 1 to 4 falls back to 1, so 0, -2 and 7 each ask for one image.
  if (req.n < 1 || req.n > 4) req.n = 1;

  platform::HttpRequest call;
  call.method = "POST";
  call.url = cfg.baseUrl + "/v1/images/generations";
  // A base URL that checkURL rejects is a settings problem, reported as 500 before anything is
  // sent.
  if (auto err = platform::HttpClient::checkURL(call.url))
    return failure(500, "构造请求失败: " + *err);
  call.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + cfg.apiKey}};
  call.body = imagesPayload(req).dump(-1, ' ', false, json::error_handler_t::replace);

  auto sent = client.send(call);
  if (!sent.reply) return failure(502, "调用生图接口失败: " + sent.error);
  platform::HttpReply& reply = *sent.reply;

  // A reply cut short is used as far as it got.
  std::optional<json> doc = parseReplyJSON(reply.body);
  std::optional<ImagesReply> images;
  if (doc) images = readImagesReply(*doc);
  // Unparsable text and a reply with wrongly typed members are reported alike, with the HTTP
  // status and the first 300 bytes of the body.
  if (!images) {
    return failure(502, fmt::format("生图接口返回非 JSON（HTTP {}）: {}", reply.status,
                                    cutForMessage(reply.body)));
  }
  // A provider error message wins even on a 2xx status.
  if (!images->errorMessage.empty()) return failure(502, "生图接口报错: " + images->errorMessage);
  // An error status that still carries images is accepted, and those images are stored.
  if (reply.status >= 400 && images->data.empty()) {
    return failure(502,
                   fmt::format("生图接口 HTTP {}: {}", reply.status, cutForMessage(reply.body)));
  }
  // The parsed document holds its own copy of every image; the raw text is no
  // longer needed and large replies would otherwise sit in memory twice.
  std::string().swap(reply.body);

  // Entries are decoded, hashed and written (or downloaded) side by side; each
  // keeps its place in the reply.
  std::vector<std::optional<std::string>> slots(images->data.size());
  auto store = [&](size_t i) {
    ImageEntry& entry = images->data[i];
    if (entry.b64 != nullptr && !entry.b64->empty()) {
      auto bytes = decodeBase64(*entry.b64);
      // The Base64 text is freed as soon as it is decoded, which lowers peak memory while other
      // entries are still being handled.
      std::string().swap(*entry.b64);
      if (!bytes) {
        logf("解码 b64 失败: {}", "illegal base64 data");
        return;
      }
      // Decoded images are always stored with a png extension, whatever their actual format.
      auto saved = saveAsset(*bytes, "png");
      if (!saved) {
        logf("保存图片失败: {}", saved.error);
        return;
      }
      slots[i] = "/assets/" + *saved.value;
    } else if (entry.url != nullptr && !entry.url->empty()) {
      auto saved = saveAssetFromURL(client, *entry.url);
      if (!saved) {
        logf("下载图片失败: {}", saved.error);
        // A failed download is not fatal: the page gets the provider's own URL in this slot.
        slots[i] = *entry.url;
        return;
      }
      slots[i] = "/assets/" + *saved.value;
    }
  };
  // Uses one worker per entry, up to the core count; hardware_concurrency may report 0, hence the
  // floor of 1. For example, 4 entries on 8 cores give 3 new threads plus the calling one, and an
  // empty list gives none.
  size_t workers =
      std::min<size_t>(slots.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::atomic<size_t> next{0};
  auto work = [&] {
    // The atomic counter hands each index to exactly one thread, so every slot has a single writer
    // and needs no lock.
    for (size_t i = next++; i < slots.size(); i = next++) store(i);
  };
  std::vector<std::thread> pool;
  for (size_t w = 1; w < workers; ++w) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads there are (this one at least) do the rest
    }
  }
  work();
  // All threads are joined before slots is read.
  for (auto& t : pool) t.join();

  json paths = json::array();
  // Empty slots from failed or empty entries are dropped, and the rest keep reply order.
  for (auto& slot : slots)
    if (slot) paths.push_back(std::move(*slot));
  if (paths.empty()) return failure(502, "生图接口没有返回任何图片");
  return {200, json{{"images", std::move(paths)}, {"model", req.model}, {"size", req.size}}};
}

void handleGenerate(Exchange& ex) {
  if (ex.method() != "POST") {
    writeErr(ex, 405, kErrMethod);
    return;
  }
  std::string body;
  GenRequest req;
  if (!ex.readBody(body) || !decodeJSONBody(body, {{"prompt", &req.prompt},
                                                   {"size", &req.size},
                                                   {"model", &req.model},
                                                   {"n", &req.n},
                                                   {"quality", &req.quality},
                                                   {"transparent", &req.transparent},
                                                   {"compression", &req.compression}})) {
    writeErr(ex, 400, kErrBadJSON);
    return;
  }
  if (trimWhiteSpace(req.prompt).empty()) {
    writeErr(ex, 400, "提示词不能为空");
    return;
  }
  // Built on first use and shared by every later request. Settings are reloaded on each call, so
  // changes apply without a restart.
  static const platform::HttpClient client({kProviderTimeout, kMaxProviderReply});
  GenOutcome out = generateImages(loadConfig(), std::move(req), client);
  writeJSON(ex, out.status, out.body);
}

}  // namespace lumora
