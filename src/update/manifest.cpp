#include "update/manifest.hpp"

#include <set>

#include <nlohmann/json.hpp>

#include "support/json_depth.hpp"

namespace pastelo {

namespace {

using nlohmann::json;

// The manifest itself is two levels deep; unknown keys get some room, not unbounded.
constexpr std::size_t MAX_MANIFEST_DEPTH = 32;

struct DuplicateKey {
  std::string key;
};

std::string type_error(std::string_view key, std::string_view expected, const json& value) {
  return std::string("invalid type: ") + value.type_name() + ", expected " + std::string(expected) + " for key `" +
         std::string(key) + "`";
}

// Reads one field of an object; a missing key or null counts as absent for optional fields.
struct ObjectReader {
  const json& object;
  std::string error;

  const json* find(std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  }
  bool required_string(std::string_view key, std::string& out) {
    const json* v = find(key);
    if (!v) return note("missing field `" + std::string(key) + "`");
    if (!v->is_string()) return note(type_error(key, "a string", *v));
    out = v->get<std::string>();
    return true;
  }
  bool optional_string(std::string_view key, std::optional<std::string>& out) {
    const json* v = find(key);
    if (!v || v->is_null()) return true;
    if (!v->is_string()) return note(type_error(key, "a string", *v));
    out = v->get<std::string>();
    return true;
  }
  bool required_bool(std::string_view key, bool& out) {
    const json* v = find(key);
    if (!v) return note("missing field `" + std::string(key) + "`");
    if (!v->is_boolean()) return note(type_error(key, "a boolean", *v));
    out = v->get<bool>();
    return true;
  }
  bool required_strings(std::string_view key, std::vector<std::string>& out) {
    const json* v = find(key);
    if (!v) return note("missing field `" + std::string(key) + "`");
    if (!v->is_array()) return note(type_error(key, "an array of strings", *v));
    for (const auto& item : *v) {
      if (!item.is_string()) return note(type_error(key, "an array of strings", item));
      out.push_back(item.get<std::string>());
    }
    return true;
  }
  bool note(std::string text) {
    if (error.empty()) error = std::move(text);
    return false;
  }
};

Result<UpdateAnnouncement> read_announcement(const json& value) {
  if (!value.is_object()) return fail(type_error("announcement", "an object", value));
  UpdateAnnouncement a;
  ObjectReader r{value, {}};
  if (!r.required_string("text", a.text) || !r.optional_string("detail", a.detail) ||
      !r.optional_string("link_text", a.link_text) || !r.optional_string("link_url", a.link_url))
    return fail(r.error);
  return a;
}

}  // namespace

Result<UpdateConfig> parse_update_config(std::string_view json_text) {
  if (!json_nesting_within(json_text, MAX_MANIFEST_DEPTH))
    return fail("nested deeper than " + std::to_string(MAX_MANIFEST_DEPTH) + " levels");
  json root;
  try {
    // nlohmann keeps the last of two equal keys; the manifest must not have them at all.
    std::vector<std::set<std::string>> open_objects;
    json::parser_callback_t refuse_duplicates = [&](int, json::parse_event_t event, json& parsed) {
      switch (event) {
        case json::parse_event_t::object_start: open_objects.emplace_back(); break;
        case json::parse_event_t::object_end: open_objects.pop_back(); break;
        case json::parse_event_t::key:
          if (!open_objects.back().insert(parsed.get<std::string>()).second)
            throw DuplicateKey{parsed.get<std::string>()};
          break;
        default: break;
      }
      return true;
    };
    root = json::parse(json_text.begin(), json_text.end(), refuse_duplicates);
  } catch (const DuplicateKey& d) {
    return fail("duplicate field `" + d.key + "`");
  } catch (const json::exception& e) {
    return fail(e.what());
  }

  if (!root.is_object()) return fail(std::string("expected an object, found ") + root.type_name());
  UpdateConfig config;
  ObjectReader r{root, {}};
  if (!r.required_string("version", config.version) || !r.required_bool("force", config.force) ||
      !r.required_strings("changelog", config.changelog) || !r.required_string("download_url", config.download_url) ||
      !r.required_string("download_url_mac", config.download_url_mac) ||
      !r.optional_string("file_hash", config.file_hash) || !r.optional_string("file_hash_mac", config.file_hash_mac) ||
      !r.optional_string("signature", config.signature) || !r.optional_string("signature_mac", config.signature_mac))
    return fail(r.error);
  if (const json* a = r.find("announcement"); a && !a->is_null()) {
    auto announcement = read_announcement(*a);
    if (!announcement) return fail(announcement.error());
    config.announcement = std::move(*announcement);
  }
  return config;
}

std::optional<PlatformKeys> platform_keys(std::string_view platform) {
  if (platform == "linux") return PlatformKeys{"download_url", "file_hash", "signature"};
  if (platform == "macos") return PlatformKeys{"download_url_mac", "file_hash_mac", "signature_mac"};
  return std::nullopt;
}

std::optional<PlatformRelease> platform_release(const UpdateConfig& manifest, std::string_view platform) {
  if (platform == "linux") return PlatformRelease{manifest.download_url, manifest.file_hash, manifest.signature};
  if (platform == "macos")
    return PlatformRelease{manifest.download_url_mac, manifest.file_hash_mac, manifest.signature_mac};
  return std::nullopt;
}

}  // namespace pastelo
