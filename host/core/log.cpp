/*
 * Formats timestamped lines and writes them to the log file, when one is open, and to stderr, all
 * under one mutex. setupLogging sets the shared file handle. logLine, earlyLogLine and fatalLine
 * format outside the lock and write inside it, so lines from different threads never interleave.
 */
#include "core/log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "core/files.h"

namespace lumora {
namespace {

std::mutex logMu;
std::FILE* logFile = nullptr;  // kept open until the process ends

void writeAll(std::FILE* f, const std::string& line) {
  if (f == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), f);
  // Each line is flushed at once, so the file is complete even when the process ends through
  // _Exit.
  std::fflush(f);
}

}  // namespace

std::string formatLogLine(std::string_view message, bool withMicros) {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  // The microseconds within the current second: a time ending in .123456 gives 123456.
  auto micros = duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
  std::string line =
      withMicros ? fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}.{:06} ", tm.tm_year + 1900,
                               tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros)
                 : fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", tm.tm_year + 1900,
                               tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  line.append(message);
  // A message that already ends in a newline gets no second one.
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  return line;
}

void setupLogging(const std::string& folder, bool truncate) {
  std::lock_guard lock(logMu);
  logFile = openLogFile(joinPath(folder, "lumora-desk.log"), truncate);
}

void logLine(std::string_view message) {
  std::string line = formatLogLine(message);
  std::lock_guard lock(logMu);
  writeAll(logFile, line);
  writeAll(stderr, line);
}

void earlyLogLine(std::string_view message) {
  std::string line = formatLogLine(message, false);
  std::lock_guard lock(logMu);
  writeAll(stderr, line);
}

void fatalLine(std::string_view message) {
  logLine(message);
  // _Exit skips atexit handlers and static destructors, so the already flushed line is the last
  // thing written.
  std::_Exit(1);
}

}  // namespace lumora
