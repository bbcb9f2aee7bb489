/*
 * Parses the command line against one fixed table of option specs, and prints that same table as
 * usage text. parseOptions walks the arguments left to right and looks up each flag's spec. The
 * spec's type decides whether a value is needed and how it is read: a boolean, an integer or text,
 * taken after "=" or from the next argument. The first problem returns at once with a message.
 * usageText lists the specs in table order and adds the defaults for data-dir and ui.
 */
#include "startup/options.h"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace lumora {
namespace {

enum class Type { Bool, Int, Text };

// The type decides three things: whether a value must follow, how it is parsed, and what label
// usageText prints after the name.
struct Spec {
  std::string_view name;
  Type type;
  std::string_view help;
};

constexpr std::array<Spec, 6> kSpecs{{
    {"serve-only", Type::Bool, "只启动本地静态服务，不开窗口（诊断用）"},
    {"port", Type::Int, "指定端口；默认 3210-3214 依次尝试"},
    {"debug", Type::Bool, "打开开发者工具与右键菜单"},
    {"data-dir", Type::Text, "数据目录"},
    {"no-migrate", Type::Bool, "跳过从 Electron 版迁移数据"},
    {"ui", Type::Text, "窗口默认打开的页面：/ 为旧界面，/next/ 为新界面"},
}};

// Only these exact spellings are accepted; "yes", "on" or an empty value give nullopt, which the
// caller reports as a parse error.
std::optional<bool> parseBool(std::string_view s) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"})
    if (s == t) return true;
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"})
    if (s == f) return false;
  return std::nullopt;
}

// Integers as written in source code: optional sign, then decimal, 0x hex, 0o/0 octal or 0b binary.
std::optional<int64_t> parseInt(std::string_view s) {
  // Example: "-0x1F" sets neg, base becomes 16, digits becomes "1F", and the result is -31. "010"
  // is octal and gives 8. A lone "0" stays decimal because the prefix check needs two characters.
  // "0x" leaves no digits and fails.
  std::string t(s);
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    i = 1;
  }
  int base = 10;
  std::string digits = t.substr(i);
  if (digits.size() > 1 && digits[0] == '0') {
    char p = static_cast<char>(digits[1] | 0x20);
    if (p == 'x')
      base = 16, digits = digits.substr(2);
    else if (p == 'b')
      base = 2, digits = digits.substr(2);
    else if (p == 'o')
      base = 8, digits = digits.substr(2);
    else
      base = 8, digits = digits.substr(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    // strtoll itself would take a sign or leading space after the prefix, as in "0x-5". Refusing
    // them keeps the sign before the prefix only.
    if (c == '+' || c == '-' || c == ' ') return std::nullopt;
  }
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(digits.c_str(), &end, base);
  // errno catches values outside long long. A non-null end that is not at the terminator rejects
  // trailing junk, so "12ab" fails and so does "08", since 8 is not an octal digit.
  if (errno != 0 || end == nullptr || *end != '\0') return std::nullopt;
  return neg ? -v : v;
}

const Spec* findSpec(std::string_view name) {
  for (const auto& s : kSpecs)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args,
                           const std::string& defaultDataDir) {
  ParsedOptions out;
  out.options.dataDir = defaultDataDir;
  // Marks the result as an error and returns a copy of it, so every failure ends parsing at the
  // first bad argument.
  auto fail = [&](std::string msg) {
    out.kind = ParsedOptions::Kind::Error;
    out.error = std::move(msg);
    return out;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    // A lone "-" is shorter than two characters and so counts as a non-option, like any argument
    // without a leading dash.
    if (a.size() < 2 || a[0] != '-') break;  // first non-option ends the options
    size_t dashes = a[1] == '-' ? 2 : 1;
    if (dashes == 2 && a.size() == 2) break;  // "--"
    std::string_view name = a.substr(dashes);
    // Rejects "---x", "--=x" and "-=x".
    if (name.empty() || name[0] == '-' || name[0] == '=')
      return fail(fmt::format("bad flag syntax: {}", a));
    std::optional<std::string_view> value;
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const Spec* spec = findSpec(name);
    if (spec == nullptr) {
      // -h and -help are checked only after the table lookup fails, so "-help=x" also yields Help.
      if (name == "h" || name == "help") {
        out.kind = ParsedOptions::Kind::Help;
        return out;
      }
      return fail(fmt::format("flag provided but not defined: -{}", name));
    }
    // A boolean never consumes the next argument. "-debug false" sets debug to true, and "false"
    // then ends the options.
    if (spec->type == Type::Bool) {
      bool v = true;
      if (value) {
        auto b = parseBool(*value);
        if (!b)
          return fail(
              fmt::format("invalid boolean value \"{}\" for -{}: parse error", *value, name));
        v = *b;
      }
      // The final branch relies on the table having exactly three Bool specs; anything else lands
      // on noMigrate.
      if (name == "serve-only")
        out.options.serveOnly = v;
      else if (name == "debug")
        out.options.debug = v;
      else
        out.options.noMigrate = v;
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) return fail(fmt::format("flag needs an argument: -{}", name));
      // The next argument is taken as it is, even if it starts with a dash. "-port -1" gives port
      // -1, which Options treats as no port given.
      value = args[++i];
    }
    if (spec->type == Type::Int) {
      auto n = parseInt(*value);
      if (!n)
        return fail(fmt::format("invalid value \"{}\" for flag -{}: parse error", *value, name));
      // No range check is done here. A later repeat of a flag overwrites an earlier one.
      out.options.port = *n;
    } else if (name == "data-dir") {
      out.options.dataDir = std::string(*value);
    } else {
      out.options.ui = std::string(*value);
    }
  }
  return out;
}

std::string usageText(const std::string& program, const std::string& defaultDataDir) {
  std::string s = fmt::format("Usage of {}:\n", program);
  for (const auto& spec : kSpecs) {
    // Example line: "  -port int\n    \t<help>\n". Booleans get no type label.
    std::string_view kind = spec.type == Type::Int    ? " int"
                            : spec.type == Type::Text ? " string"
                                                      : "";
    s += fmt::format("  -{}{}\n    \t{}", spec.name, kind, spec.help);
    if (spec.name == "data-dir") s += fmt::format(" (default \"{}\")", defaultDataDir);
    if (spec.name == "ui") s += fmt::format(" (default \"{}\")", kDefaultUIPath);
    s += "\n";
  }
  return s;
}

}  // namespace lumora
