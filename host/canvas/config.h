// The canvas back end's settings record and its file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct AppConfig {
  std::string baseUrl = "https://api.openai.com";
  std::string apiKey;
  std::string model = "gpt-image-1";
  std::string size = "1024x1024";
};

// The settings from the data root's file over the defaults; never fails (a
// missing or malformed file gives the defaults).
AppConfig loadConfig();
// Settings read from file text over the defaults.
AppConfig configFromText(std::string_view text);
// The file's text: the four keys in their fixed order, two-space indent, no final newline.
std::string configFileText(const AppConfig& cfg);
// Replaces the settings file atomically, readable by its owner only.
std::optional<std::string> saveConfig(const AppConfig& cfg);

// What a page may see of the key: "" for none, "****" plus its last four bytes.
std::string keyHint(std::string_view key);

// The members a page may send; empty means "keep".
struct ConfigUpdate {
  std::string baseUrl, apiKey, model, size;
};
AppConfig applyConfigUpdate(AppConfig cfg, const ConfigUpdate& update);

}  // namespace lumora
