// The folder chooser on Linux: a GTK dialog, always run on the thread that owns GTK.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/folder_picker.h"
#include "platform/linux/gtk_api.h"
#include "platform/ui_loop.h"

namespace lumora::platform {
namespace {

struct PendingPick {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  FolderPick result;

  void finish(FolderPick r) {
    std::lock_guard lock(mu);
    result = std::move(r);
    done = true;
    cv.notify_all();
  }
};

void onResponse(GtkDialog* dialog, gint response, gpointer data) {
  const GtkApi* api = gtkApi();
  auto& pending = *static_cast<std::shared_ptr<PendingPick>*>(data);
  FolderPick r;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* file =
            api->gtk_file_chooser_get_filename(reinterpret_cast<GtkFileChooser*>(dialog))) {
      r.path = file;
      g_free(file);
    } else {
      r.error = "无法解析所选目录";
    }
    // A name typed into the location field need not exist; only real folders are answers.
    if (r.error.empty() && !g_file_test(r.path.c_str(), G_FILE_TEST_IS_DIR)) {
      GtkWidget* note = api->gtk_message_dialog_new(
          reinterpret_cast<GtkWindow*>(dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
          GTK_BUTTONS_CLOSE, "目录不存在: %s", r.path.c_str());
      g_signal_connect(note, "response", G_CALLBACK(api->gtk_widget_destroy), nullptr);
      api->gtk_window_present(reinterpret_cast<GtkWindow*>(note));
      return;
    }
  } else {
    r.canceled = true;
  }
  // Keep the record alive past the destroy, which frees the signal's data.
  std::shared_ptr<PendingPick> keep = pending;
  api->gtk_widget_destroy(reinterpret_cast<GtkWidget*>(dialog));
  keep->finish(std::move(r));
}

// Each dialog answers through its own signal, so several can be open at once and
// none holds up the UI thread's loop.
void showDialog(const std::shared_ptr<PendingPick>& pending, void* owner,
                const std::string& title) {
  // serve-only mode starts without GTK; it is loaded and brought up with the first dialog.
  const GtkApi* api = gtkApi();
  if (api == nullptr || !api->gtk_init_check(nullptr, nullptr)) {
    pending->finish({false, "", "没有可用的图形显示，无法打开目录选择窗口"});
    return;
  }
  GtkWindow* parent = owner != nullptr ? reinterpret_cast<GtkWindow*>(owner) : nullptr;
  GtkWidget* dialog = api->gtk_file_chooser_dialog_new(
      title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "取消", GTK_RESPONSE_CANCEL,
      "选择", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = reinterpret_cast<GtkFileChooser*>(dialog);
  api->gtk_file_chooser_set_local_only(chooser, TRUE);
  api->gtk_file_chooser_set_create_folders(chooser, TRUE);
  // Start in a real folder rather than the recent-files list, where no folder can be chosen.
  api->gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  api->gtk_dialog_set_default_response(reinterpret_cast<GtkDialog*>(dialog), GTK_RESPONSE_ACCEPT);
  // Owned dialogs block their window; without one there is nothing to block, and a
  // modal grab would only keep a second dialog from being answered.
  if (parent != nullptr)
    api->gtk_window_set_modal(reinterpret_cast<GtkWindow*>(dialog), TRUE);
  else
    api->gtk_window_set_position(reinterpret_cast<GtkWindow*>(dialog), GTK_WIN_POS_CENTER);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(onResponse), new std::shared_ptr<PendingPick>(pending),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<PendingPick>*>(data); },
      GConnectFlags(0));
  api->gtk_window_present(reinterpret_cast<GtkWindow*>(dialog));
}

}  // namespace

FolderPick pickFolder(std::function<void*()> owner, const std::string& title) {
  auto pending = std::make_shared<PendingPick>();
  runOnUiThread(
      [pending, owner = std::move(owner), title] { showDialog(pending, owner(), title); });
  std::unique_lock lock(pending->mu);
  pending->cv.wait(lock, [&] { return pending->done; });
  return pending->result;
}

}  // namespace lumora::platform
