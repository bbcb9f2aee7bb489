// The process-wide log: one file in the data folder, every line teed to stderr.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace lumora {

// Opens "lumora-desk.log" in `folder`. `truncate` is false for a second instance,
// which must not wipe the running instance's log. Never fails: without a file the
// lines go to stderr alone.
void setupLogging(const std::string& folder, bool truncate = true);

// Writes one line (the message, with a line break unless it ends in one).
void logLine(std::string_view message);

// Formats one line in "YYYY/MM/DD HH:MM:SS.uuuuuu message\n" form; exposed for tests.
std::string formatLogLine(std::string_view message, bool withMicros = true);

template <typename... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  logLine(fmt::format(format, std::forward<Args>(args)...));
}

[[noreturn]] void fatalLine(std::string_view message);

template <typename... Args>
[[noreturn]] void fatalf(fmt::format_string<Args...> format, Args&&... args) {
  fatalLine(fmt::format(format, std::forward<Args>(args)...));
}

// Before setupLogging: stderr only, time to the second.
void earlyLogLine(std::string_view message);

}  // namespace lumora
