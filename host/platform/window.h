// The application window: one top-level window hosting one browser view.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::platform {

struct WindowOptions {
  bool debug = false;       // developer tools and the context menu
  std::string userDataDir;  // the browser profile
  bool keepFocus = true;    // focus goes to the view when the window is activated
  std::string title;
  int width = 1440;
  int height = 900;
  bool center = true;
  std::vector<std::string_view> iconPNGs;  // the icon in several sizes
};

class Window {
 public:
  // Nothing when the window or its browser view can't be created (no display, no engine).
  static std::unique_ptr<Window> create(const WindowOptions& options);

  virtual ~Window() = default;
  virtual void* handle() = 0;
  // The user can't make the window smaller than this; its size is not changed.
  virtual void setMinSize(int width, int height) = 0;
  virtual void navigate(const std::string& url) = 0;
  // Runs the message loop on the calling thread until the window is closed.
  virtual void run() = 0;
  // Safe to call after the window was closed.
  virtual void destroy() = 0;
};

}  // namespace lumora::platform
