// The save-folder table: studio canvas project id -> folder path, kept in
// "save-dirs.json" of the data root.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lumora {

using SaveDirs = std::map<std::string, std::string>;

// Serialises every read and write of the table's file.
extern std::mutex saveDirsMu;

// The table as stored; a missing or unreadable file is an empty table, an
// undecodable one is logged and read as empty.
SaveDirs loadSaveDirs();
// The same, for callers that hold saveDirsMu. `corrupt` (optional) is set when the
// file exists but could not be decoded.
SaveDirs loadSaveDirsLocked(bool* corrupt = nullptr);
// Stores the table (caller holds saveDirsMu); replaces the file atomically.
std::optional<std::string> writeSaveDirs(const SaveDirs& table);

// The file's text: two-space-indented, members in byte order, "<", ">", "&",
// U+2028 and U+2029 escaped, no line break after the closing brace.
std::string encodeSaveDirs(const SaveDirs& table);
// Nothing when the text is not one JSON object of text values (`err` says why).
std::optional<SaveDirs> decodeSaveDirs(const std::string& text, std::string* err);

}  // namespace lumora
