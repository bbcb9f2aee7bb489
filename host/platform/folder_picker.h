// The native folder chooser.
#pragma once

#include <functional>
#include <string>

namespace lumora::platform {

struct FolderPick {
  bool canceled = false;
  std::string path;
  std::string error;  // non-empty when the dialog could not be shown
};

// Shows the dialog on the UI thread and blocks the calling (request) thread until
// the user answers. `owner` is asked on the UI thread when the dialog is shown (the
// window may still be coming up when a request arrives); null means no owner.
FolderPick pickFolder(std::function<void*()> owner, const std::string& title);

}  // namespace lumora::platform
