/*
 * Implements body reading for an Exchange, plus the JSON reply helpers. With a streaming reader,
 * the body can be taken once through readBody, readMultipart or drainBody; bodyConsumed records
 * this, and any later read fails or does nothing. Without a reader, readBody copies the already
 * buffered request body.
 */
#include "http/reply.h"

#include "core/log.h"

namespace lumora {

bool Exchange::readBody(std::string& out, size_t limit) {
  out.clear();
  if (reader == nullptr) {
    // Buffered path: it can be read any number of times and is not marked consumed. The limit is
    // checked after copying.
    out = req.body;
    return out.size() <= limit;
  }
  if (bodyConsumed) return false;
  bodyConsumed = true;
  bool tooLarge = false;
  bool ok = (*reader)([&](const char* data, size_t len) {
    // Stops the stream as soon as the total would pass limit. With limit 10, chunks of 6 and 5
    // fail on the second.
    if (out.size() + len > limit) {
      tooLarge = true;
      return false;
    }
    out.append(data, len);
    return true;
  });
  // A receiver that returns false may also make ok false; either way the result is failure.
  return ok && !tooLarge;
}

bool Exchange::readMultipart(const httplib::MultipartContentHeader& header,
                             const httplib::ContentReceiver& receiver) {
  if (reader == nullptr || bodyConsumed) return false;
  bodyConsumed = true;
  return (*reader)(header, receiver);
}

void Exchange::drainBody() {
  if (reader == nullptr || bodyConsumed) return;
  bodyConsumed = true;
  (*reader)([](const char*, size_t) { return true; });
}

void writeJSON(Exchange& ex, int status, const json& value) {
  ex.res.status = status;
  // Replaces any earlier value of the header.
  ex.res.set_content(toJSONText(value), "application/json; charset=utf-8");
}

void writeErr(Exchange& ex, int status, std::string_view message) {
  writeJSON(ex, status, json{{"error", std::string(message)}});
}

}  // namespace lumora
