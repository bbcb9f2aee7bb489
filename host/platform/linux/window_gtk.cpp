// The window on Linux: GTK 3 with a WebKitGTK view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/window.h"

namespace lumora::platform {
namespace {

class GtkWebWindow final : public Window {
 public:
  GtkWebWindow(GtkWidget* window, GtkWidget* view) : window_(window), view_(view) {
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* w = static_cast<GtkWebWindow*>(self);
                       w->window_ = nullptr;
                       gtk_main_quit();
                     }),
                     this);
  }

  ~GtkWebWindow() override { destroy(); }

  void* handle() override { return window_; }

  void setMinSize(int width, int height) override {
    if (window_ == nullptr) return;
    GdkGeometry geometry{};
    geometry.min_width = width;
    geometry.min_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }

  void navigate(const std::string& url) override {
    if (view_ != nullptr) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), url.c_str());
  }

  void run() override {
    if (window_ != nullptr) gtk_main();
  }

  void destroy() override {
    if (window_ != nullptr) {
      GtkWidget* w = window_;
      window_ = nullptr;
      gtk_widget_destroy(w);
    }
  }

 private:
  GtkWidget* window_;
  GtkWidget* view_;
};

GList* iconList(const std::vector<std::string_view>& pngs) {
  GList* list = nullptr;
  for (std::string_view png : pngs) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) continue;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader)) list = g_list_append(list, g_object_ref(pb));
    }
    g_object_unref(loader);
  }
  return list;
}

}  // namespace

std::unique_ptr<Window> Window::create(const WindowOptions& options) {
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;

  std::string cacheDir = options.userDataDir + "/Cache";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", options.userDataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (context == nullptr) return nullptr;

  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_object_unref(context);
  if (view == nullptr) return nullptr;

  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_developer_extras(settings, options.debug);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);

  // Without debug the default context menu (and with it "Inspect Element") is off.
  if (!options.debug) {
    g_signal_connect(view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                    gpointer) -> gboolean { return TRUE; }),
                     nullptr);
  }
  // The studio reads images from the clipboard: grant clipboard reads without asking.
  g_signal_connect(view, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
                       webkit_permission_request_allow(request);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  if (options.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (GList* icons = iconList(options.iconPNGs)) {
    gtk_window_set_icon_list(GTK_WINDOW(window), icons);
    g_list_free_full(icons, g_object_unref);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  if (options.keepFocus) {
    g_signal_connect(window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer v) -> gboolean {
                       gtk_widget_grab_focus(GTK_WIDGET(v));
                       return FALSE;
                     }),
                     view);
  }
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  return std::make_unique<GtkWebWindow>(window, view);
}

}  // namespace lumora::platform
