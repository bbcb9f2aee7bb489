// GTK, GDK and WebKitGTK are loaded on first use, not at start: linking them costs
// every start (serve-only and -h included) tens of milliseconds and ~35 MB of memory.
// GLib, GObject and GIO are light and linked as usual, so their macros work; the
// type-checking cast macros of GTK and WebKit would reference the libraries, so code
// here casts with reinterpret_cast instead.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace lumora::platform {

#define LUMORA_GTK_FUNCTIONS(X)                          \
  X(gtk_init_check)                                      \
  X(gtk_main)                                            \
  X(gtk_main_quit)                                       \
  X(gtk_window_new)                                      \
  X(gtk_window_set_title)                                \
  X(gtk_window_set_default_size)                         \
  X(gtk_window_set_resizable)                            \
  X(gtk_window_set_position)                             \
  X(gtk_window_set_icon_list)                            \
  X(gtk_window_set_geometry_hints)                       \
  X(gtk_window_set_transient_for)                        \
  X(gtk_window_present)                                  \
  X(gtk_container_add)                                   \
  X(gtk_widget_show_all)                                 \
  X(gtk_widget_grab_focus)                               \
  X(gtk_widget_destroy)                                  \
  X(gtk_file_chooser_dialog_new)                         \
  X(gtk_file_chooser_get_filename)                       \
  X(gtk_file_chooser_set_current_folder)                 \
  X(gtk_file_chooser_set_create_folders)                 \
  X(gtk_dialog_run)                                      \
  X(gtk_dialog_set_default_response)                     \
  X(gtk_message_dialog_new)                              \
  X(gtk_file_chooser_set_local_only)                     \
  X(gtk_window_set_modal)                                \
  X(gdk_pixbuf_loader_new_with_type)                     \
  X(gdk_pixbuf_loader_write)                             \
  X(gdk_pixbuf_loader_close)                             \
  X(gdk_pixbuf_loader_get_pixbuf)                        \
  X(webkit_website_data_manager_new)                     \
  X(webkit_web_context_new_with_website_data_manager)    \
  X(webkit_web_view_new_with_context)                    \
  X(webkit_web_view_get_settings)                        \
  X(webkit_web_view_load_uri)                            \
  X(webkit_settings_set_enable_developer_extras)         \
  X(webkit_settings_set_javascript_can_access_clipboard) \
  X(webkit_permission_request_allow)                     \
  X(webkit_clipboard_permission_request_get_type)

struct GtkApi {
#define LUMORA_GTK_MEMBER(name) decltype(&::name) name = nullptr;
  LUMORA_GTK_FUNCTIONS(LUMORA_GTK_MEMBER)
#undef LUMORA_GTK_MEMBER
};

// The loaded functions, or null (and `err`) when the libraries are not there.
// Thread-safe; loads once.
const GtkApi* gtkApi(std::string* err = nullptr);

}  // namespace lumora::platform
