/*
 * Defines the process-wide data paths and derives each data-root file and folder by joining a
 * fixed name onto the current dataRoot.
 */
#include "core/data_root.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/files.h"

namespace lumora {

std::string dataDir;
std::string dataRoot;
void* ownerWindow = nullptr;

std::optional<std::string> initDataRoot(const std::string& base) {
  dataRoot = joinPath(base, "lumora-data");
  for (const std::string& dir : {dataRoot, projectsDir(), assetsDir()}) {
    if (auto err = makeDirs(dir)) return err;
  }
  return std::nullopt;
}

std::string projectsDir() { return joinPath(dataRoot, "projects"); }
std::string assetsDir() { return joinPath(dataRoot, "assets"); }
std::string configPath() { return joinPath(dataRoot, "config.json"); }
std::string saveDirsPath() { return joinPath(dataRoot, "save-dirs.json"); }

// The home folder comes from HOME when it is set and non-empty, otherwise from the password entry
// of the real user id, otherwise from the executable's folder.
std::string defaultDataDir() {
  const char* home = std::getenv("HOME");
  std::string h = home != nullptr && *home != '\0' ? home : "";
  if (h.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
      h = pw->pw_dir;
  }
  if (h.empty()) h = executableDir();
  return joinPath(h, "Lumora文件");
}

}  // namespace lumora
