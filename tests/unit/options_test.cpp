/*
 * Tests parseOptions(args, defaultDataDir), which returns a Kind of Run, Help or Error, together
 * with the options or an error message. It also tests usageText. Flags take one or two dashes and
 * values either joined with '=' or as the next argument, and parsing stops at the first non-flag
 * argument.
 */
#include "startup/options.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

using Kind = ParsedOptions::Kind;

// Field defaults match an empty command line. "DEF" is the default data folder passed to
// parseOptions, and "/" is the default ui.
struct Case {
  std::vector<std::string> args;
  Kind kind;
  bool serveOnly = false;
  int64_t port = 0;
  bool debug = false;
  std::string dataDir = "DEF";
  bool noMigrate = false;
  std::string ui = "/";
  std::string error = "";
};

TEST(ParseOptions, Table) {
  // A port may be negative or written in hex, and "-ui=" sets an empty string. "--", a bare "-" or
  // a plain word stops parsing, so later flags are ignored. -h after -serve-only still gives Help
  // with serveOnly kept.
  const Case cases[] = {
      {{}, Kind::Run},
      {{"-serve-only"}, Kind::Run, true},
      {{"--serve-only"}, Kind::Run, true},
      {{"--serve-only=false"}, Kind::Run, false},
      {{"-debug=1", "-no-migrate=T"}, Kind::Run, false, 0, true, "DEF", true},
      // A boolean takes a value only in the joined form; "false" ends the options.
      {{"-debug", "false", "-port", "9"}, Kind::Run, false, 0, true},
      {{"-port", "4000"}, Kind::Run, false, 4000},
      {{"--port=4000"}, Kind::Run, false, 4000},
      {{"-port=-5"}, Kind::Run, false, -5},
      {{"-port=0x10"}, Kind::Run, false, 16},
      {{"-data-dir", "/tmp/x y", "-ui=next/"},
       Kind::Run,
       false,
       0,
       false,
       "/tmp/x y",
       false,
       "next/"},
      {{"-ui="}, Kind::Run, false, 0, false, "DEF", false, ""},
      {{"-ui", "//x"}, Kind::Run, false, 0, false, "DEF", false, "//x"},
      {{"--", "-debug"}, Kind::Run},
      {{"rest", "-debug"}, Kind::Run},
      {{"-", "-debug"}, Kind::Run},
      {{"-h"}, Kind::Help},
      {{"-help"}, Kind::Help},
      {{"--help"}, Kind::Help},
      {{"-serve-only", "-h"}, Kind::Help, true},
      {.args = {"-nope"}, .kind = Kind::Error, .error = "flag provided but not defined: -nope"},
      {.args = {"-port"}, .kind = Kind::Error, .error = "flag needs an argument: -port"},
      {.args = {"-port", "abc"},
       .kind = Kind::Error,
       .error = "invalid value \"abc\" for flag -port: parse error"},
      {.args = {"-port=1.5"},
       .kind = Kind::Error,
       .error = "invalid value \"1.5\" for flag -port: parse error"},
      {.args = {"-debug=yes"},
       .kind = Kind::Error,
       .error = "invalid boolean value \"yes\" for -debug: parse error"},
      {.args = {"---debug"}, .kind = Kind::Error, .error = "bad flag syntax: ---debug"},
      {.args = {"-=x"}, .kind = Kind::Error, .error = "bad flag syntax: -=x"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    SCOPED_TRACE(label);
    ParsedOptions p = parseOptions(c.args, "DEF");
    // On a kind mismatch the parser's error is printed. Error cases compare only the message, not
    // the options.
    ASSERT_EQ(p.kind, c.kind) << p.error;
    if (c.kind == Kind::Error) {
      EXPECT_EQ(p.error, c.error);
      continue;
    }
    EXPECT_EQ(p.options.serveOnly, c.serveOnly);
    EXPECT_EQ(p.options.port, c.port);
    EXPECT_EQ(p.options.debug, c.debug);
    EXPECT_EQ(p.options.dataDir, c.dataDir);
    EXPECT_EQ(p.options.noMigrate, c.noMigrate);
    EXPECT_EQ(p.options.ui, c.ui);
  }
}

TEST(ParseOptions, UsageNamesEveryOptionWithItsHelp) {
  // usageText takes the program name and the default data folder. Each flag must appear with its
  // value type, its help text and the quoted default.
  std::string u = usageText("lumora", "/home/u/Lumora文件");
  for (const char* s : {"-serve-only", "只启动本地静态服务，不开窗口（诊断用）", "-port int",
                        "指定端口；默认 3210-3214 依次尝试", "-debug", "打开开发者工具与右键菜单",
                        "-data-dir string", "数据目录 (default \"/home/u/Lumora文件\")",
                        "-no-migrate", "跳过从 Electron 版迁移数据", "-ui string",
                        "窗口默认打开的页面：/ 为旧界面，/next/ 为新界面"}) {
    EXPECT_NE(u.find(s), std::string::npos) << s;
  }
}

}  // namespace
}  // namespace lumora
