// Process-wide host values and the data root's derived paths.
#pragma once

#include <optional>
#include <string>

namespace lumora {

// Written once during start-up, read by request workers afterwards.
extern std::string dataDir;
extern std::string dataRoot;
extern void* ownerWindow;  // native handle of the main window; null in serve-only mode

// Sets dataRoot to base/"lumora-data" and creates it, then projects and assets.
// Returns the first creation error; dataRoot keeps its value even then.
std::optional<std::string> initDataRoot(const std::string& base);

// Derived each time from dataRoot, never cached.
std::string projectsDir();
std::string assetsDir();
std::string configPath();
std::string saveDirsPath();

// The default data folder: the user's home folder joined with "Lumora文件"
// (the Windows build uses "D:\Lumora文件").
std::string defaultDataDir();

}  // namespace lumora
