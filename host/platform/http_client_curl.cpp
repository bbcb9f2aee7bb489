/*
 * Implements HttpClient over libcurl's easy interface. send checks the address with checkURL,
 * builds a fresh easy handle for each call and streams the reply through onHeader and onBody into
 * a Transfer record that both callbacks reach through their user pointer. onHeader tracks whether
 * the final reply's headers have ended, so a failure after that point comes back as a partial
 * reply with readError instead of as a transport error. onBody enforces the body cap by aborting
 * the transfer, and send treats that abort as a normal end. Global curl setup runs once per
 * process, before the first handle is made.
 */
#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/http_client.h"

namespace lumora::platform {
namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl_url may return null; every user checks h before touching it, and curl_url_cleanup accepts
// null.
struct UrlHandle {
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
};

std::string urlPart(CURLU* u, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(u, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

bool isLoopbackHost(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  return host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string::npos;
}

struct Transfer {
  CURL* curl = nullptr;
  size_t maxBody = 0;
  HttpReply reply;
  bool headersDone = false;  // the final reply's header block has ended
  int headerStatus = 0;
};

// Appends each chunk to the reply until maxBody is reached; the first call sizes the buffer from
// Content-Length, capped at maxBody.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * count;
  std::string& body = t->reply.body;
  if (body.empty()) {
    // One allocation of the announced size keeps large image replies from doubling.
    curl_off_t announced = -1;
    if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > 0)
      body.reserve(std::min(static_cast<size_t>(announced), t->maxBody));
  }
  // The min keeps the subtraction from wrapping. With maxBody 100, 90 bytes stored and a 30-byte
  // chunk, room is 10, so 10 bytes are kept and the short return makes curl end with
  // CURLE_WRITE_ERROR.
  size_t room = t->maxBody - std::min(t->maxBody, body.size());
  if (len > room) {
    body.append(data, room);
    t->reply.truncated = true;
    return 0;  // stops the transfer; the rest is not read
  }
  body.append(data, len);
  return len;
}

// Every status line starts a new header block and clears headersDone. The code is the three
// characters after the first space, so "HTTP/1.1 404 Not Found" gives 404.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * count;
  std::string_view line(data, len);
  if (line.rfind("HTTP/", 0) == 0) {
    auto sp = line.find(' ');
    t->headerStatus =
        sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    t->headersDone = false;
  } else if (line == "\r\n" || line == "\n") {
    // Interim (1xx) and followed redirect (3xx) replies are not the reply.
    int s = t->headerStatus;
    // A blank line ends the block. For 100 then 200, only the 200 block sets the flag; a followed
    // 301 block never does.
    if (s >= 200 && !(s >= 300 && s < 400)) t->headersDone = true;
  }
  return len;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// CURLU_NON_SUPPORT_SCHEME lets any scheme parse, so an ftp address gets the scheme message below
// rather than a generic parse error.
std::optional<std::string> HttpClient::checkURL(std::string_view url) {
  UrlHandle u;
  if (u.h == nullptr) return std::string("out of memory");
  std::string text(url);
  CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return fmt::format("parse \"{}\": {}", text, curl_url_strerror(rc));
  std::string scheme = urlPart(u.h, CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https")
    return fmt::format("parse \"{}\": unsupported protocol scheme \"{}\"", text, scheme);
  if (urlPart(u.h, CURLUPART_HOST).empty())
    return fmt::format("parse \"{}\": no host in address", text);
  return std::nullopt;
}

HttpResult HttpClient::send(const HttpRequest& request) const {
  HttpResult result;
  if (auto err = checkURL(request.url)) {
    result.error = *err;
    return result;
  }
  initCurlOnce();
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) {
    result.error = "curl_easy_init failed";
    return result;
  }
  CURL* c = curl.get();
  Transfer t;
  t.curl = c;
  t.maxBody = limits_.maxBody;
  char errbuf[CURL_ERROR_SIZE] = {0};

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  // curl_slist_append returns the head of the same list, so the old owner is released, not freed,
  // before the head is adopted; if an append fails, that header is dropped and the earlier ones
  // stay.
  auto addHeader = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next != nullptr) {
      (void)headers.release();
      headers.reset(next);
    }
  };
  for (const auto& [name, value] : request.headers) addHeader(name + ": " + value);
  addHeader("Expect:");  // no 100-continue round trip before the body

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Keeps curl from using signals for timeouts, which the client needs because it may be used from
  // several threads at once.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.timeout.count()));
  // An empty string asks for every encoding curl supports and has curl decode the reply.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "lumora/" LUMORA_VERSION);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  {
    // Environment proxies (http_proxy, https_proxy, no_proxy) apply by default; a
    // proxy never serves a loopback address.
    UrlHandle u;
    if (u.h != nullptr && curl_url_set(u.h, CURLUPART_URL, request.url.c_str(), 0) == CURLUE_OK &&
        isLoopbackHost(urlPart(u.h, CURLUPART_HOST))) {
      curl_easy_setopt(c, CURLOPT_PROXY, "");
    }
  }
  // POSTFIELDS does not copy, so request.body must stay unchanged until curl_easy_perform returns;
  // for methods other than POST, HEAD and GET, a body is sent only when it is non-empty.
  if (request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (request.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (!request.body.empty()) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
    }
  }

  CURLcode rc = curl_easy_perform(c);
  // A write error that onBody caused on purpose counts as a complete, capped reply.
  bool cappedStop = rc == CURLE_WRITE_ERROR && t.reply.truncated;
  // Only failures before the final reply's headers have ended count as transport errors.
  if (rc != CURLE_OK && !cappedStop && !t.headersDone) {
    std::string detail = errbuf[0] != '\0' ? std::string(errbuf) : curl_easy_strerror(rc);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    result.error = fmt::format("{} \"{}\": {}", request.method, request.url, detail);
    return result;
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  t.reply.status = static_cast<int>(status);
  char* type = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
    t.reply.contentType = type;
  // A failure after the headers keeps the reply and whatever body arrived, and records the failure
  // in readError.
  if (rc != CURLE_OK && !cappedStop) {
    std::string detail = errbuf[0] != '\0' ? std::string(errbuf) : curl_easy_strerror(rc);
    t.reply.readError = detail;
  }
  result.reply = std::move(t.reply);
  return result;
}

}  // namespace lumora::platform
