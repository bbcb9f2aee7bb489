/*
 * Tests image generation against providers: how the request payload is built, how messages are
 * shortened, and the error outcomes for a silent provider and for base URLs that can't form a
 * request. It also checks HttpClient's reply cap and its proxy handling against local sockets.
 * SilentServer and LocalServer give each test its own ephemeral loopback port, so tests need no
 * network and no fixed port.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "canvas/generate.h"
#include "platform/http_client.h"

namespace lumora {
namespace {
using namespace std::chrono_literals;

TEST(ImagesPayload, Table) {
  struct Case {
    const char* what;
    GenRequest req;
    json want;
  };
  // Builds a baseline request and applies one change. plus merges extra members into the expected
  // JSON, and update overwrites keys already there, such as model.
  auto req = [](auto change) {
    GenRequest r;
    r.prompt = "p";
    r.model = "gpt-image-1";
    r.size = "1024x1024";
    r.n = 1;
    change(r);
    return r;
  };
  const json base{{"model", "gpt-image-1"}, {"prompt", "p"}, {"size", "1024x1024"}, {"n", 1}};
  auto plus = [&](json extra) {
    json j = base;
    j.update(extra);
    return j;
  };
  // Models whose names start with gpt-image, in any case, omit response_format, while the others
  // ask for b64_json. Quality is trimmed, and blank or automatic quality is omitted. Compression
  // is sent only from 1 to 100.
  const Case cases[] = {
      {"plain", req([](GenRequest&) {}), base},
      {"gpt-image in any case sends no format", req([](GenRequest& r) { r.model = "GPT-Image-1"; }),
       plus({{"model", "GPT-Image-1"}})},
      {"other models ask for Base64", req([](GenRequest& r) { r.model = "dall-e-3"; }),
       plus({{"model", "dall-e-3"}, {"response_format", "b64_json"}})},
      {"quality trimmed and forwarded", req([](GenRequest& r) { r.quality = " 高 "; }),
       plus({{"quality", "高"}})},
      {"quality auto is not sent", req([](GenRequest& r) { r.quality = "自动"; }), base},
      {"blank quality is not sent", req([](GenRequest& r) { r.quality = "  "; }), base},
      {"transparent background", req([](GenRequest& r) { r.transparent = true; }),
       plus({{"background", "transparent"}})},
      {"compression 100 is sent", req([](GenRequest& r) { r.compression = 100; }),
       plus({{"output_compression", 100}})},
      {"compression 1 is sent", req([](GenRequest& r) { r.compression = 1; }),
       plus({{"output_compression", 1}})},
      {"compression 0 is not sent", req([](GenRequest& r) { r.compression = 0; }), base},
      {"compression 101 is not sent", req([](GenRequest& r) { r.compression = 101; }), base},
  };
  for (const auto& c : cases) EXPECT_EQ(imagesPayload(c.req), c.want) << c.what;
}

TEST(CutForMessage, ThreeHundredBytesThenEllipsis) {
  EXPECT_EQ(cutForMessage(std::string(300, 'x')), std::string(300, 'x'));
  EXPECT_EQ(cutForMessage(std::string(301, 'x')), std::string(300, 'x') + "...");
  EXPECT_EQ(cutForMessage(""), "");
}

// A listening socket whose connections are never answered.
class SilentServer {
 public:
  // Binding to port 0, left so by the zeroed sin_port, lets the kernel choose a free port, which
  // getsockname then reads back. Connections wait in the listen backlog and are never accepted or
  // answered.
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd_, 8);
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// With a one-second client timeout the outcome must be 502 with the provider-failure prefix and
// "timed out". It must take at least the timeout and well under ten seconds.
TEST(GenerateImages, ProviderThatNeverAnswersHitsTheTimeLimit) {
  SilentServer silent;
  AppConfig cfg;
  cfg.baseUrl = "http://127.0.0.1:" + std::to_string(silent.port());
  cfg.apiKey = "k";
  GenRequest req;
  req.prompt = "cat";
  platform::HttpClient client({1s, kMaxProviderReply});
  auto started = std::chrono::steady_clock::now();
  GenOutcome out = generateImages(cfg, req, client);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(out.status, 502);
  std::string msg = out.body.value("error", "");
  EXPECT_EQ(msg.rfind("调用生图接口失败: ", 0), 0u) << msg;
  EXPECT_NE(msg.find("timed out"), std::string::npos) << msg;
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 10s);
}

// An empty URL, a non-HTTP scheme and a host with a space each give 500 with the build-failure
// prefix, before any connection is made.
TEST(GenerateImages, RequestThatCannotBeBuilt) {
  AppConfig cfg;
  cfg.apiKey = "k";
  GenRequest req;
  req.prompt = "cat";
  platform::HttpClient client({1s, kMaxProviderReply});
  for (const char* base : {"", "ftp://host", "http://exa mple.com"}) {
    cfg.baseUrl = base;
    GenOutcome out = generateImages(cfg, req, client);
    EXPECT_EQ(out.status, 500) << base;
    EXPECT_EQ(out.body.value("error", "").rfind("构造请求失败: ", 0), 0u) << out.body.dump();
  }
}

class LocalServer {
 public:
  // Binding first makes the port known before serving starts. The loop waits until the server
  // thread is running, so a request can't race the listener.
  explicit LocalServer(httplib::Server::Handler handler) {
    server_.Get(".*", std::move(handler));
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  // stop makes listen_after_bind return, so join can finish.
  ~LocalServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// The server sends 5000 bytes against a cap of 1000. The client must keep the first 1000, set
// truncated, and still report the status and content type.
TEST(HttpClient, ReadsNoMoreThanTheCap) {
  LocalServer server([](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(5000, 'z'), "image/png");
  });
  platform::HttpClient client({5s, 1000});
  auto r = client.send({"GET", server.url("/big"), {}, ""});
  ASSERT_TRUE(r.reply) << r.error;
  EXPECT_EQ(r.reply->status, 200);
  EXPECT_EQ(r.reply->body, std::string(1000, 'z'));
  EXPECT_TRUE(r.reply->truncated);
  EXPECT_EQ(r.reply->contentType, "image/png");
}

// If http_proxy were honoured for loopback, the request would go to the silent socket and time out
// after two seconds. The variable is removed before the assertions, so a failing check can't leave
// it set for later tests.
TEST(HttpClient, ProxyFromTheEnvironmentIsNotUsedForLoopback) {
  LocalServer server(
      [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  SilentServer deadProxy;
  std::string proxy = "http://127.0.0.1:" + std::to_string(deadProxy.port());
  ::setenv("http_proxy", proxy.c_str(), 1);
  platform::HttpClient client({2s, 1000});
  auto r = client.send({"GET", server.url("/x"), {}, ""});
  ::unsetenv("http_proxy");
  ASSERT_TRUE(r.reply) << r.error;
  EXPECT_EQ(r.reply->body, "ok");
}

}  // namespace
}  // namespace lumora
