// The native folder chooser.
#pragma once

#include <string>

namespace lumora::platform {

struct FolderPick {
  bool canceled = false;
  std::string path;
  std::string error;  // non-empty when the dialog could not be shown
};

// Shows the dialog on the UI thread, owned by `owner` when not null, and blocks
// the calling (request) thread until the user answers.
FolderPick pickFolder(void* owner, const std::string& title);

}  // namespace lumora::platform
