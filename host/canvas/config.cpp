/*
 * Reads, writes and updates the settings file and reports it to the page. A GET to handleConfig
 * returns the settings with the key reduced to keyHint. A PUT or POST decodes a partial update,
 * merges it through applyConfigUpdate over the settings currently on disk, and saves the result
 * with saveConfig.
 */
#include "canvas/config.h"

#include "canvas/canvas.h"
#include "canvas/common.h"
#include "canvas/projects.h"
#include "core/data_root.h"
#include "core/files.h"

namespace lumora {

// A parse failure or a non-object document gives the defaults. Otherwise each of the four members
// replaces its default only when it is a string, matched exactly or by ASCII case through
// findMember.
AppConfig configFromText(std::string_view text) {
  AppConfig cfg;
  ordered_json doc;
  try {
    doc = ordered_json::parse(text);
  } catch (const ordered_json::exception&) {
    return cfg;
  }
  if (!doc.is_object()) return cfg;
  auto take = [&](std::string_view name, std::string& field) {
    const ordered_json* v = findMember(doc, name);
    if (v != nullptr && v->is_string()) field = v->get<std::string>();
  };
  take("baseUrl", cfg.baseUrl);
  take("apiKey", cfg.apiKey);
  take("model", cfg.model);
  take("size", cfg.size);
  return cfg;
}

AppConfig loadConfig() {
  auto text = readFile(configPath());
  return text ? configFromText(*text) : AppConfig{};
}

std::string configFileText(const AppConfig& cfg) {
  ordered_json doc = ordered_json::object();
  doc["baseUrl"] = cfg.baseUrl;
  doc["apiKey"] = cfg.apiKey;
  doc["model"] = cfg.model;
  doc["size"] = cfg.size;
  // The replace handler turns invalid UTF-8 in a field into replacement characters instead of
  // throwing during the dump.
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

std::optional<std::string> saveConfig(const AppConfig& cfg) {
  // The key is a secret: the file is the owner's alone, and a crash mid-write
  // must leave the previous settings in place.
  return writeFileAtomic(configPath(), configFileText(cfg), 0600);
}

std::string keyHint(std::string_view key) {
  if (key.empty()) return "";
  // A key of four bytes or fewer reveals nothing; a longer key such as 'abcdefgh' shows as
  // '****efgh'.
  if (key.size() <= 4) return "****";
  return "****" + std::string(key.substr(key.size() - 4));
}

AppConfig applyConfigUpdate(AppConfig cfg, const ConfigUpdate& update) {
  if (auto base = trimWhiteSpace(update.baseUrl); !base.empty()) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    cfg.baseUrl = std::string(base);
  }
  if (auto model = trimWhiteSpace(update.model); !model.empty()) cfg.model = std::string(model);
  if (auto size = trimWhiteSpace(update.size); !size.empty()) cfg.size = std::string(size);
  // An exact '-' is the only way to clear the key, since an empty or blank value means keep.
  if (update.apiKey == "-") {
    cfg.apiKey.clear();
  } else if (auto key = trimWhiteSpace(update.apiKey); !key.empty()) {
    cfg.apiKey = std::string(key);
  }
  return cfg;
}

void handleConfig(Exchange& ex) {
  const std::string& m = ex.method();
  if (m == "GET") {
    AppConfig cfg = loadConfig();
    // The key itself is never sent. projectCt counts the project files that read as valid records,
    // which means reading every one of them.
    writeJSON(ex, 200,
              json{{"baseUrl", cfg.baseUrl},
                   {"model", cfg.model},
                   {"size", cfg.size},
                   {"hasKey", !cfg.apiKey.empty()},
                   {"keyHint", keyHint(cfg.apiKey)},
                   {"dataRoot", dataRoot},
                   {"projectCt", listProjects().size()}});
    return;
  }
  if (m != "PUT" && m != "POST") {
    writeErr(ex, 405, kErrMethod);
    return;
  }
  std::string body;
  ConfigUpdate update;
  if (!ex.readBody(body) || !decodeJSONBody(body, {{"baseUrl", &update.baseUrl},
                                                   {"apiKey", &update.apiKey},
                                                   {"model", &update.model},
                                                   {"size", &update.size}})) {
    writeErr(ex, 400, kErrBadJSON);
    return;
  }
  // The update is merged over the stored settings, not over the defaults, so members the page left
  // out keep their saved values.
  AppConfig cfg = applyConfigUpdate(loadConfig(), update);
  if (auto err = saveConfig(cfg)) {
    writeErr(ex, 500, "保存配置失败: " + *err);
    return;
  }
  writeJSON(ex, 200,
            json{{"ok", true}, {"hasKey", !cfg.apiKey.empty()}, {"keyHint", keyHint(cfg.apiKey)}});
}

}  // namespace lumora
