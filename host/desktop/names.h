// File names and paths as the desktop services take them from pages.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

// Trims Unicode white space (ASCII blanks and controls, NBSP, U+3000 and the
// other space characters) from both ends.
std::string trimSpace(std::string_view s);

// Makes a wished name usable as one file name in a Windows folder (the same rules
// on every platform, so a project folder can move between systems): only its last
// path element, no control characters, no reserved characters, no dots or blanks
// at the ends, at most 120 bytes. The empty text when nothing usable is left.
std::string safeFileName(std::string_view raw);

// The numbered form of `name` in `folder`: n = 1 is the name itself, then
// "stem-2.ext", "stem-3.ext" and so on.
std::string numberedPath(const std::string& folder, std::string_view name, int n);

// Numbers run up to this many; after that a name counts as used up.
inline constexpr int kMaxNameNumber = 10000;

// The first numbered path that the system says does not exist (any other lookup
// answer counts as taken); the empty text when all numbers are taken.
std::string uniquePath(const std::string& folder, std::string_view name);

// Whether the system reports `path` as missing (the only answer that makes a
// name free for uniquePath).
bool pathIsFree(const std::string& path);

}  // namespace lumora
