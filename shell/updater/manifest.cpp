#include "shell/updater/manifest.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>

namespace vq::shell::updater {
namespace {

using Json = nlohmann::json;

Result<std::optional<std::string>, std::string> optional_text(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    return std::optional<std::string>();
  }
  if (!found->is_string()) {
    return Err{std::string("the update manifest's ") + key + " is not a string"};
  }
  return std::optional<std::string>(found->get<std::string>());
}

// Full date and time with an offset, as RFC 3339 asks.
bool is_rfc3339(const std::string& text) {
  const bool has_time = text.size() > 10 && (text[10] == 'T' || text[10] == 't' || text[10] == ' ');
  if (!has_time) {
    return false;
  }
  std::string iso = text;
  iso[10] = 'T';
  GDateTime* parsed = g_date_time_new_from_iso8601(iso.c_str(), nullptr);
  if (parsed == nullptr) {
    return false;
  }
  g_date_time_unref(parsed);
  return true;
}

struct Entry {
  std::string url;
  std::string signature;
};

Result<Entry, std::string> entry_of(const Json& object, std::string_view where) {
  auto url = optional_text(object, "url");
  auto signature = optional_text(object, "signature");
  if (!url || !signature) {
    return Err{!url ? url.error() : signature.error()};
  }
  if (!*url || !*signature) {
    return Err{"the update manifest has no url and signature for " + std::string(where)};
  }
  return Entry{**url, **signature};
}

}  // namespace

Result<std::optional<Release>, std::string> read_manifest(std::string_view text,
                                                          const Version& running,
                                                          std::string_view target) {
  const Json manifest = Json::parse(text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) {
    return Err{std::string("the update manifest is not a JSON object")};
  }
  auto version_text = optional_text(manifest, "version");
  if (!version_text || !*version_text) {
    return Err{!version_text ? version_text.error()
                             : std::string("the update manifest has no version")};
  }
  auto version = parse_version(**version_text);
  if (!version) {
    return Err{"the update manifest's version: " + version.error()};
  }
  auto notes = optional_text(manifest, "notes");
  auto pub_date = optional_text(manifest, "pub_date");
  if (!notes || !pub_date) {
    return Err{!notes ? notes.error() : pub_date.error()};
  }
  if (*pub_date && !is_rfc3339(**pub_date)) {
    return Err{"the update manifest's pub_date is not an RFC 3339 date: " + **pub_date};
  }
  if (precedence(*version, running) <= 0) {
    return std::optional<Release>();
  }
  Result<Entry, std::string> entry = Err{std::string()};
  if (manifest.contains("platforms")) {
    const Json& platforms = manifest["platforms"];
    const std::string key(target);
    if (!platforms.is_object() || !platforms.contains(key) || !platforms[key].is_object()) {
      return Err{"the update manifest has no entry for the target " + key};
    }
    entry = entry_of(platforms[key], "the target " + key);
  } else {
    entry = entry_of(manifest, "the target " + std::string(target));
  }
  if (!entry) {
    return Err{std::move(entry).error()};
  }
  return std::optional<Release>(Release{std::move(*version), std::move(**version_text),
                                        std::move(*notes), std::move(*pub_date),
                                        std::move(entry->url), std::move(entry->signature)});
}

}  // namespace vq::shell::updater
