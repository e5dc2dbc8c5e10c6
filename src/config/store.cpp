/*
 * Turns config.json into an AppConfig and back, repairing the record on the way in. load_config,
 * save_config and modify_config first take the store lock, then hand it to load_locked or
 * save_locked, which rely on it being held throughout. A load reads the text, parses it, checks
 * the types, migrates and normalises, and writes the result back if keys were missing or the
 * locale changed. Content that cannot be a configuration is moved aside and replaced by defaults,
 * while other read failures go back to the caller with the file left alone.
 */
#include "config/store.hpp"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "config/config_file.hpp"
#include "config/path.hpp"
#include "support/log.hpp"
#include "support/text.hpp"

namespace pastelo {
namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

std::string type_name(const json& v) { return v.type_name(); }

// A missing key and null both give none. Any other type is an error, for which load_locked sets
// the whole file aside.
Result<std::optional<std::string>> read_optional_string(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string())
    return fail(std::string("invalid type: ") + type_name(*it) + ", expected a string for key `" + key + "`");
  return std::optional<std::string>{it->get<std::string>()};
}

Result<std::optional<bool>> read_optional_bool(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<bool>{};
  if (!it->is_boolean())
    return fail(std::string("invalid type: ") + type_name(*it) + ", expected a boolean for key `" + key + "`");
  return std::optional<bool>{it->get<bool>()};
}

// A missing text stays empty but a null one is an error, unlike the three optional keys, where
// null means none.
Result<AnnouncementConfig> read_announcement(const json& obj) {
  if (!obj.is_object()) return fail("invalid type: " + type_name(obj) + ", expected an object for key `announcement`");
  AnnouncementConfig a;
  if (auto it = obj.find("text"); it != obj.end()) {
    if (!it->is_string())
      return fail("invalid type: " + type_name(*it) + ", expected a string for key `announcement.text`");
    a.text = it->get<std::string>();
  }
  auto detail = read_optional_string(obj, "detail");
  if (!detail) return fail(detail.error());
  auto link_text = read_optional_string(obj, "link_text");
  if (!link_text) return fail(link_text.error());
  auto link_url = read_optional_string(obj, "link_url");
  if (!link_url) return fail(link_url.error());
  a.detail = *detail, a.link_text = *link_text, a.link_url = *link_url;
  return a;
}

// Strict on types, lenient on keys: a missing key keeps AppConfig's initialiser, and an unknown
// one is ignored, so the next save drops it. The first wrong type rejects the whole record.
Result<AppConfig> read_config(const json& root) {
  if (!root.is_object()) return fail("invalid type: " + type_name(root) + ", expected struct AppConfig");
  AppConfig c;
  if (auto it = root.find("config_version"); it != root.end()) {
    // Non-negative integers parse as unsigned; negatives, floats and other types are refused.
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 0xFFFFFFFFull)
      return fail("invalid type: " + type_name(*it) + ", expected u32 for key `config_version`");
    // The range check keeps this cast exact: 4294967295 gets here, 4294967296 does not.
    c.config_version = static_cast<std::uint32_t>(it->get<std::uint64_t>());
  }
  if (auto it = root.find("last_style"); it != root.end()) {
    // null is refused here, unlike for the optional keys below.
    if (!it->is_string()) return fail("invalid type: " + type_name(*it) + ", expected a string for key `last_style`");
    c.last_style = it->get<std::string>();
  }
  // Pairs each key with a pointer into c, so a new optional string needs a row here and a line in
  // serialize_config, or it is lost between runs.
  for (auto [key, field] : {std::pair{"locale", &c.locale},
                            {"save_path", &c.save_path},
                            {"last_known_version", &c.last_known_version},
                            {"last_update_check", &c.last_update_check},
                            {"dismissed_version", &c.dismissed_version}}) {
    auto value = read_optional_string(root, key);
    if (!value) return fail(value.error());
    *field = *value;
  }
  if (auto it = root.find("announcement"); it != root.end() && !it->is_null()) {
    auto a = read_announcement(*it);
    if (!a) return fail(a.error());
    c.announcement = std::move(*a);
  }
  if (auto it = root.find("last_known_changelog"); it != root.end() && !it->is_null()) {
    if (!it->is_array())
      return fail("invalid type: " + type_name(*it) + ", expected a sequence for key `last_known_changelog`");
    // An empty array is not the same as none: [] gives an empty list, which is saved as [] again,
    // while none leaves the key out.
    std::vector<std::string> items;
    for (const json& e : *it) {
      if (!e.is_string())
        return fail("invalid type: " + type_name(e) + ", expected a string in `last_known_changelog`");
      items.push_back(e.get<std::string>());
    }
    c.last_known_changelog = std::move(items);
  }
  for (auto [key, field] :
       {std::pair{"changelog_shown", &c.changelog_shown}, {"last_known_force", &c.last_known_force}}) {
    auto value = read_optional_bool(root, key);
    if (!value) return fail(value.error());
    *field = *value;
  }
  return c;
}

ordered_json optional_to_json(const std::optional<std::string>& v) {
  return v ? ordered_json(*v) : ordered_json(nullptr);
}

// Serialises the whole record before touching the disk, so one that cannot be serialised leaves
// the old file as it was.
Status save_locked(const ConfigFileLock& lock, const AppConfig& config) {
  std::string text;
  try {
    text = serialize_config(config);
  } catch (const std::exception& e) {
    return fail(ConfigError::write, std::string("Failed to serialize config: ") + e.what());
  }
  return lock.replace(text);
}

// What a first start writes: the default record with the Downloads folder.
Result<AppConfig> start_fresh(const ConfigFileLock& lock) {
  AppConfig fresh;
  fresh.save_path = get_default_download_dir();
  // The kind changes from write to write_back, so a caller of modify_config can tell a load that
  // could not write from a failed final save.
  if (auto saved = save_locked(lock, fresh); !saved) return fail(ConfigError::write_back, "", saved.error());
  return fresh;
}

// A log value on one line: the reason may quote the file's own bytes.
std::string one_line(std::string_view text) {
  std::string out;
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would compare as negative and
  // turn into spaces.
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c == '"' ? '\'' : c;
  return out;
}

// A file that cannot be a configuration would stop every command and check for good. It
// is kept beside, whole, under a new name, and the store goes on as on a first start.
Result<AppConfig> set_aside_and_start_fresh(const ConfigFileLock& lock, const std::string& reason) {
  // Has to come before start_fresh, whose save renames a new file onto config.json and would
  // destroy the content meant to be kept. If the move fails, nothing is written.
  auto kept = lock.set_aside();
  if (!kept) return fail(ConfigError::set_aside, reason + " (" + kept.error().text + ")", kept.error().error_number);
  // Needed just for the log line, so a failure here falls back to the bare name and does not stop
  // the load.
  const auto path = get_config_path();
  const fs::path file = path ? fs::path(*path) : fs::path("config.json");
  log::warn("Config file unreadable; kept aside and started from defaults",
            {log::text("path", file.string()), log::text("kept_as", (file.parent_path() / *kept).string()),
             log::text("reason", one_line(reason))});
  return start_fresh(lock);
}

Result<AppConfig> load_locked(const ConfigFileLock& lock) {
  auto contents = lock.read();
  if (!contents) {
    if (contents.error().kind == ConfigError::unusable) return set_aside_and_start_fresh(lock, contents.error().text);
    return fail(contents.error());
  }
  if (!*contents) return start_fresh(lock);

  json root;
  try {
    // An empty file is a parse error too, so it is set aside, whereas a missing file goes straight
    // to start_fresh.
    root = json::parse(**contents);
  } catch (const json::exception& e) {
    return set_aside_and_start_fresh(lock, std::string("Failed to parse config file: ") + e.what());
  }

  // Noted from the JSON because the record cannot show it: read_config gives none both for null
  // and for a missing key.
  const bool has_announcement_key = root.is_object() && root.contains("announcement");
  // Looks at which keys are present, not at their values. A config_version of 0, an empty
  // last_style or a null save_path is repaired in memory on each load, but does not by itself
  // cause a write.
  const bool needs_migration = !root.is_object() || !root.contains("config_version") || !root.contains("last_style") ||
                               !root.contains("save_path");
  if (needs_migration) log::plain("Config migration needed: fields missing in config file");

  auto parsed = read_config(root);
  if (!parsed) return set_aside_and_start_fresh(lock, "Failed to parse config file: " + parsed.error().text);
  AppConfig config = std::move(*parsed);
  config.migrate();

  bool locale_changed = false;
  if (config.locale) {
    // An unknown locale is dropped and does not reject the file: "fr" becomes none, "en-GB"
    // becomes "en-US". The stored forms normalise to themselves, so the next load finds no change
    // and does not write again.
    auto normalized = normalize_locale(*config.locale);
    if (!normalized) {
      config.locale.reset();
      locale_changed = true;
    } else if (*normalized != *config.locale) {
      config.locale = std::move(normalized);
      locale_changed = true;
    }
  }
  // A null key becomes an empty announcement; a missing one stays none for this load.
  if (has_announcement_key && !config.announcement) config.announcement = AnnouncementConfig{};
  if (!config.save_path) config.save_path = get_default_download_dir();

  if (needs_migration || locale_changed) {
    log::plain("Saving migrated config to file...");
    // Fails the whole load, although the record in memory is complete by now.
    if (auto saved = save_locked(lock, config); !saved) return fail(ConfigError::write_back, "", saved.error());
    log::plain("Config migration completed successfully");
  }
  return config;
}

}  // namespace

// ordered_json keeps insertion order, so the order of these lines is the order in the file.
// save_path is written even when none, as null, because load_locked takes a missing key for an old
// file and would migrate and save on every load. The optional keys tested with a plain if are left
// out when none.
std::string serialize_config(const AppConfig& c) {
  ordered_json j = ordered_json::object();
  j["config_version"] = c.config_version;
  j["last_style"] = c.last_style;
  if (c.locale) j["locale"] = *c.locale;
  j["save_path"] = optional_to_json(c.save_path);
  if (c.announcement) {
    ordered_json a = ordered_json::object();
    a["text"] = c.announcement->text;
    a["detail"] = optional_to_json(c.announcement->detail);
    a["link_text"] = optional_to_json(c.announcement->link_text);
    a["link_url"] = optional_to_json(c.announcement->link_url);
    j["announcement"] = std::move(a);
  } else {
    j["announcement"] = nullptr;
  }
  if (c.last_known_version) j["last_known_version"] = *c.last_known_version;
  if (c.last_known_changelog) j["last_known_changelog"] = *c.last_known_changelog;
  if (c.last_update_check) j["last_update_check"] = *c.last_update_check;
  if (c.dismissed_version) j["dismissed_version"] = *c.dismissed_version;
  if (c.changelog_shown) j["changelog_shown"] = *c.changelog_shown;
  if (c.last_known_force) j["last_known_force"] = *c.last_known_force;
  return j.dump(2, ' ', false);  // strict: invalid UTF-8 throws and becomes a serialize error
}

std::optional<std::string> get_default_download_dir() {
  auto home = home_directory();
  if (!home) return std::nullopt;
  std::string dir = (fs::path(*home) / "Downloads").string();
  // Such a path would make serialize_config throw, and with it every save of the record fail, so
  // it counts as no default.
  if (!text::is_valid_utf8(dir)) return std::nullopt;
  return dir;
}

Result<AppConfig> load_config() {
  auto lock = ConfigFileLock::acquire();
  if (!lock) return fail(lock.error());
  return load_locked(*lock);
}

std::optional<std::string> stored_locale() {
  // Asking is no first start: nothing is created for it.
  auto path = get_config_path();
  // With an error_code, exists() does not throw, and a check that fails counts as no file.
  // get_config_path may still have made the folder; what the check avoids is load_config writing a
  // default file.
  std::error_code ec;
  if (!path || !fs::exists(*path, ec)) return std::nullopt;
  auto config = load_config();
  return config ? config->locale : std::nullopt;
}

Status save_config(const AppConfig& config) {
  auto lock = ConfigFileLock::acquire();
  if (!lock) return fail(lock.error());
  return save_locked(*lock, config);
}

Result<AppConfig> modify_config(const std::function<Result<ConfigChange>(AppConfig&)>& change) {
  auto lock = ConfigFileLock::acquire();
  if (!lock) return fail(lock.error());
  // Calls load_locked and not load_config, so that one hold of the lock spans load, change and
  // save.
  auto loaded = load_locked(*lock);
  if (!loaded) return fail(loaded.error());
  AppConfig config = std::move(*loaded);
  // Runs with the lock held, so a slow change keeps other threads and processes waiting. A
  // modify_config call made inside it would get the lock again, but the outer save would then
  // overwrite what it saved.
  auto decision = change(config);
  // The changes made to config are dropped, but a migrated or first-start file that load_locked
  // wrote stays.
  if (!decision) return fail(decision.error());
  // With keep, the caller still gets config as change left it, even where it now differs from the
  // file.
  if (*decision == ConfigChange::save) {
    if (auto saved = save_locked(*lock, config); !saved) return fail(saved.error());
  }
  return config;
}

}  // namespace pastelo
