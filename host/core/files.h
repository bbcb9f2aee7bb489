// Small file-system helpers shared by the host's Parts. Errors come back as text.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

// Joins path elements with the platform separator and cleans the result
// (no doubled separators, no "." elements).
std::string joinPath(std::string_view a, std::string_view b);
std::string joinPath(std::string_view a, std::string_view b, std::string_view c);

// Creates a folder with any missing parents (0755); an existing folder is fine.
// Returns an error text, or nothing on success.
std::optional<std::string> makeDirs(const std::string& path);

// The folder that holds the running executable.
std::string executableDir();

// Reads a whole file; nothing when it can't be read (err receives why).
std::optional<std::string> readFile(const std::string& path, std::string* err = nullptr);

// Replaces `path` with `data` atomically: a temporary file in the same folder is
// written, flushed to disk and renamed over the target, so readers and crashes only
// ever see the old or the new content. `mode` applies to the new file (POSIX).
std::optional<std::string> writeFileAtomic(const std::string& path, std::string_view data,
                                           int mode = 0644);

// Opens the log file for appending (emptied first when `truncate`); nullptr on failure.
std::FILE* openLogFile(const std::string& path, bool truncate);

// "error text" for the last OS error, in the style "open X: No such file or directory".
std::string osError(std::string_view op, std::string_view path, int err);

bool isDirectory(const std::string& path);
bool pathExists(const std::string& path);

}  // namespace lumora
