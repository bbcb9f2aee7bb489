// The desktop's file manager.
#pragma once

#include <optional>
#include <string>

namespace lumora::platform {

// Shows a folder, or a file selected in its folder. Returns an error text on failure.
std::optional<std::string> showInFileManager(const std::string& path, bool selectItem);

}  // namespace lumora::platform
