// The window on Linux: GTK 3 with a WebKitGTK view.
#include <string>

#include "platform/linux/gtk_api.h"
#include "platform/window.h"

namespace lumora::platform {
namespace {

// Reinterprets the untyped widget pointers as the GTK and WebKit types the loaded API functions
// take. No type check is done.
template <typename T>
T* as(void* p) {
  return reinterpret_cast<T*>(p);
}

class GtkWebWindow final : public Window {
 public:
  GtkWebWindow(const GtkApi& api, GtkWidget* window, GtkWidget* view)
      : api_(api), window_(window), view_(view) {
    // Runs when GTK destroys the top-level window, whether the user closed it or destroy() was
    // called. Clearing window_ turns later calls into no-ops, and quitting the GTK loop lets run()
    // return.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* w = static_cast<GtkWebWindow*>(self);
                       w->window_ = nullptr;
                       w->api_.gtk_main_quit();
                     }),
                     this);
  }

  // Destroys the window only if it is still alive.
  ~GtkWebWindow() override { destroy(); }

  void* handle() override { return window_; }

  void setMinSize(int width, int height) override {
    if (window_ == nullptr) return;
    GdkGeometry geometry{};
    geometry.min_width = width;
    geometry.min_height = height;
    api_.gtk_window_set_geometry_hints(as<GtkWindow>(window_), nullptr, &geometry,
                                       GDK_HINT_MIN_SIZE);
  }

  void navigate(const std::string& url) override {
    if (view_ != nullptr) api_.webkit_web_view_load_uri(as<WebKitWebView>(view_), url.c_str());
  }

  // Blocks in gtk_main until the destroy handler quits it. Returns at once once the window is
  // gone.
  void run() override {
    if (window_ != nullptr) api_.gtk_main();
  }

  // window_ is cleared before gtk_widget_destroy because the destroy signal fires during that call
  // and re-enters through the handler above.
  void destroy() override {
    if (window_ != nullptr) {
      GtkWidget* w = window_;
      window_ = nullptr;
      api_.gtk_widget_destroy(w);
    }
  }

 private:
  const GtkApi& api_;
  GtkWidget* window_;
  GtkWidget* view_;
};

// Decodes each PNG with a pixbuf loader and skips images that fail. The list holds one reference
// per pixbuf, and the caller frees it with g_list_free_full and g_object_unref. Returns null when
// nothing decodes.
GList* iconList(const GtkApi& api, const std::vector<std::string_view>& pngs) {
  GList* list = nullptr;
  for (std::string_view png : pngs) {
    GdkPixbufLoader* loader = api.gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) continue;
    if (api.gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                                    nullptr) &&
        api.gdk_pixbuf_loader_close(loader, nullptr)) {
      // The pixbuf belongs to the loader, so it gets its own reference before the loader is
      // released.
      if (GdkPixbuf* pb = api.gdk_pixbuf_loader_get_pixbuf(loader))
        list = g_list_append(list, g_object_ref(pb));
    }
    g_object_unref(loader);
  }
  return list;
}

// The plain C callbacks below get no API argument and reach the functions through this pointer.
// create sets it before connecting them.
const GtkApi* loadedApi = nullptr;

// Returning TRUE marks the request as handled. FALSE leaves other requests to WebKit's default
// handling.
gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // The studio reads images from the clipboard: grant clipboard reads without asking.
  if (G_TYPE_CHECK_INSTANCE_TYPE(request,
                                 loadedApi->webkit_clipboard_permission_request_get_type())) {
    loadedApi->webkit_permission_request_allow(request);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

std::unique_ptr<Window> Window::create(const WindowOptions& options) {
  const GtkApi* api = gtkApi();
  // gtk_init_check fails without a display, and create then returns null.
  if (api == nullptr || !api->gtk_init_check(nullptr, nullptr)) return nullptr;

  std::string cacheDir = options.userDataDir + "/Cache";
  WebKitWebsiteDataManager* data =
      api->webkit_website_data_manager_new("base-data-directory", options.userDataDir.c_str(),
                                           "base-cache-directory", cacheDir.c_str(), nullptr);
  WebKitWebContext* context = api->webkit_web_context_new_with_website_data_manager(data);
  // The context keeps its own reference to the data manager, so ours can go. The view does the
  // same with the context just below.
  g_object_unref(data);
  if (context == nullptr) return nullptr;

  GtkWidget* view = api->webkit_web_view_new_with_context(context);
  g_object_unref(context);
  if (view == nullptr) return nullptr;

  WebKitSettings* settings = api->webkit_web_view_get_settings(as<WebKitWebView>(view));
  api->webkit_settings_set_enable_developer_extras(settings, options.debug);
  api->webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);

  // Without debug the default context menu (and with it "Inspect Element") is off.
  if (!options.debug) {
    // Returning TRUE from context-menu stops the menu from being shown.
    g_signal_connect(view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                     nullptr);
  }
  loadedApi = api;
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), nullptr);

  GtkWidget* window = api->gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* win = as<GtkWindow>(window);
  api->gtk_window_set_title(win, options.title.c_str());
  api->gtk_window_set_default_size(win, options.width, options.height);
  api->gtk_window_set_resizable(win, TRUE);
  if (options.center) api->gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (GList* icons = iconList(*api, options.iconPNGs)) {
    api->gtk_window_set_icon_list(win, icons);
    g_list_free_full(icons, g_object_unref);
  }
  api->gtk_container_add(as<GtkContainer>(window), view);
  if (options.keepFocus) {
    // On every focus-in the view takes keyboard focus back. Returning FALSE lets GTK's default
    // handling run as well.
    g_signal_connect(window, "focus-in-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer v) -> gboolean {
                       loadedApi->gtk_widget_grab_focus(static_cast<GtkWidget*>(v));
                       return FALSE;
                     }),
                     view);
  }
  api->gtk_widget_show_all(window);
  api->gtk_widget_grab_focus(view);
  // The window keeps a reference to *api, so the object gtkApi() returns must outlive it.
  return std::make_unique<GtkWebWindow>(*api, window, view);
}

}  // namespace lumora::platform
