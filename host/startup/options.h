// Command-line options of the executable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

inline constexpr const char* kDefaultUIPath = "/";

struct Options {
  bool serveOnly = false;
  int64_t port = 0;  // 0 or below: no port given
  bool debug = false;
  std::string dataDir;
  bool noMigrate = false;
  std::string ui = kDefaultUIPath;
};

struct ParsedOptions {
  enum class Kind { Run, Help, Error } kind = Kind::Run;
  Options options;
  std::string error;  // for Kind::Error
};

// Reads options after the program name: one or two dashes, values after "=" or as
// the next argument, booleans alone mean true; stops at the first non-option or "--".
ParsedOptions parseOptions(const std::vector<std::string>& args, const std::string& defaultDataDir);

// Every option with its help text, as printed for -h and after an error.
std::string usageText(const std::string& program, const std::string& defaultDataDir);

}  // namespace lumora
