#include "platform/folder_picker.h"

namespace lumora::platform {
FolderPick pickFolder(void*, const std::string&) { return {false, "", "not available yet"}; }
}  // namespace lumora::platform
