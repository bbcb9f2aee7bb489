#include "platform/file_explorer.h"

namespace lumora::platform {
std::optional<std::string> showInFileManager(const std::string&, bool) { return "not available yet"; }
}  // namespace lumora::platform
