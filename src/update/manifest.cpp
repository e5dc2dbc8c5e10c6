/*
 * Turns the text of a manifest into an UpdateConfig or one typed error. parse_update_config bounds
 * the nesting, parses while watching for repeated keys, checks that the root is an object and then
 * reads the fields through an ObjectReader, which returns false at a fault and keeps the error for
 * the caller to pass on. The releases are filled by index from the table of update_profiles(), and
 * UpdateConfig::release relies on that same order to turn a profile's name back into its image.
 */
#include "update/manifest.hpp"

#include <set>

#include <nlohmann/json.hpp>

#include "support/json_depth.hpp"

namespace pastelo {

namespace {

using nlohmann::json;

// The manifest itself is two levels deep; unknown keys get some room, not unbounded.
constexpr std::size_t MAX_MANIFEST_DEPTH = 32;

// Thrown out of the parser callback to stop the parse; it is no json::exception, so it has a catch
// of its own and its own error kind.
struct DuplicateKey {
  std::string key;
};

// For {"force": "yes"} this gives: invalid type: string, expected a boolean for key `force`.
std::string type_error(std::string_view key, std::string_view expected, const json& value) {
  return std::string("invalid type: ") + value.type_name() + ", expected " + std::string(expected) + " for key `" +
         std::string(key) + "`";
}

// Reads one field of an object; a missing key or null counts as absent for optional fields.
struct ObjectReader {
  const json& object;
  Error error;

  // Null means the key is absent; a JSON null comes back as a value, which the required readers
  // refuse as the wrong type and the optional ones take as absent.
  const json* find(std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  }
  bool required_string(std::string_view key, std::string& out) {
    const json* v = find(key);
    if (!v) return missing(key);
    if (!v->is_string()) return wrong(type_error(key, "a string", *v));
    out = v->get<std::string>();
    return true;
  }
  bool optional_string(std::string_view key, std::optional<std::string>& out) {
    const json* v = find(key);
    if (!v || v->is_null()) return true;
    if (!v->is_string()) return wrong(type_error(key, "a string", *v));
    out = v->get<std::string>();
    return true;
  }
  bool required_bool(std::string_view key, bool& out) {
    const json* v = find(key);
    if (!v) return missing(key);
    if (!v->is_boolean()) return wrong(type_error(key, "a boolean", *v));
    out = v->get<bool>();
    return true;
  }
  // Appends to `out`. A bad element ends the read with the elements before it already stored, and
  // the error names that element's type, not the array's.
  bool required_strings(std::string_view key, std::vector<std::string>& out) {
    const json* v = find(key);
    if (!v) return missing(key);
    if (!v->is_array()) return wrong(type_error(key, "an array of strings", *v));
    for (const auto& item : *v) {
      if (!item.is_string()) return wrong(type_error(key, "an array of strings", item));
      out.push_back(item.get<std::string>());
    }
    return true;
  }
  // A string that may be absent (then empty), for a key not every manifest has.
  bool string_or_empty(std::string_view key, std::string& out) {
    std::optional<std::string> value;
    if (!optional_string(key, value)) return false;
    out = value.value_or("");
    return true;
  }
  bool missing(std::string_view key) {
    return note(ManifestError::missing_key, "missing field `" + std::string(key) + "`");
  }
  bool wrong(std::string text) { return note(ManifestError::wrong_type, std::move(text)); }
  // Returns false so that a reader can record the fault and fail in one statement. The first error
  // stays: a later one finds the text already set.
  bool note(ManifestError kind, std::string text) {
    if (error.text.empty()) error = Error{kind, 0, std::move(text)};
    return false;
  }
};

// Every profile's keys, whichever this build is: a malformed one makes the manifest wrong.
// All URLs first, then all digests, then all signatures: the first fault found is reported.
bool read_releases(ObjectReader& r, std::vector<PlatformRelease>& out) {
  const auto profiles = update_profiles();
  // One slot per profile up front: index i here and in update_profiles() must stay the same
  // profile.
  out.resize(profiles.size());
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const ManifestKeys& keys = profiles[i].keys;
    if (!(keys.url_required ? r.required_string(keys.download_url, out[i].download_url)
                            : r.string_or_empty(keys.download_url, out[i].download_url)))
      return false;
  }
  for (std::size_t i = 0; i < profiles.size(); ++i)
    if (!r.optional_string(profiles[i].keys.file_hash, out[i].file_hash)) return false;
  for (std::size_t i = 0; i < profiles.size(); ++i)
    if (!r.optional_string(profiles[i].keys.signature, out[i].signature)) return false;
  return true;
}

Result<UpdateAnnouncement> read_announcement(const json& value) {
  if (!value.is_object()) return fail(ManifestError::wrong_type, type_error("announcement", "an object", value));
  UpdateAnnouncement a;
  ObjectReader r{value, {}};
  if (!r.required_string("text", a.text) || !r.optional_string("detail", a.detail) ||
      !r.optional_string("link_text", a.link_text) || !r.optional_string("link_url", a.link_url))
    return fail(r.error);
  return a;
}

}  // namespace

Result<UpdateConfig> parse_update_config(std::string_view json_text) {
  // Comes before the parse, so that no tree is built from a text nested too deeply.
  if (!json_nesting_within(json_text, MAX_MANIFEST_DEPTH))
    return fail(ManifestError::too_deep, "nested deeper than " + std::to_string(MAX_MANIFEST_DEPTH) + " levels");
  json root;
  try {
    // nlohmann keeps the last of two equal keys; the manifest must not have them at all.
    std::vector<std::set<std::string>> open_objects;
    // One set of keys per object still open. The same key may thus occur in two objects:
    // {"a":{"x":1},"x":2} passes, {"x":1,"x":2} is refused. Arrays open no set, and returning true
    // keeps each parsed value.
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
    return fail(ManifestError::duplicate_key, "duplicate field `" + d.key + "`");
  } catch (const json::exception& e) {
    return fail(ManifestError::not_json, e.what());
  }

  if (!root.is_object())
    return fail(ManifestError::not_object, std::string("expected an object, found ") + root.type_name());
  UpdateConfig config;
  ObjectReader r{root, {}};
  // The || chain stops at the first failed read, and its order decides which of several faults is
  // reported.
  if (!r.required_string("version", config.version) || !r.required_bool("force", config.force) ||
      !r.required_strings("changelog", config.changelog) || !read_releases(r, config.releases))
    return fail(r.error);
  if (const json* a = r.find("announcement"); a && !a->is_null()) {
    auto announcement = read_announcement(*a);
    if (!announcement) return fail(announcement.error());
    config.announcement = std::move(*announcement);
  }
  return config;
}

const PlatformRelease* UpdateConfig::release(std::string_view profile) const {
  const auto profiles = update_profiles();
  // The second bound covers a config whose releases were not filled, such as a default one: the
  // answer is then null. The pointer leads into `releases` and lasts only as long as that vector
  // is unchanged.
  for (std::size_t i = 0; i < profiles.size() && i < releases.size(); ++i)
    if (profiles[i].name == profile) return &releases[i];
  return nullptr;
}

std::string_view error_kind_name(ManifestError kind) {
  switch (kind) {
    case ManifestError::not_json: return "ManifestError::not_json";
    case ManifestError::too_deep: return "ManifestError::too_deep";
    case ManifestError::not_object: return "ManifestError::not_object";
    case ManifestError::duplicate_key: return "ManifestError::duplicate_key";
    case ManifestError::missing_key: return "ManifestError::missing_key";
    case ManifestError::wrong_type: return "ManifestError::wrong_type";
  }
  return "ManifestError::?";
}

}  // namespace pastelo
