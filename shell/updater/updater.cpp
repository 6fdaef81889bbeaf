#include "shell/updater/updater.hpp"

#include <string_view>

#include "shell/updater/installer.hpp"
#include "shell/updater/minisign.hpp"

namespace vq::shell::updater {
namespace {

constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
constexpr std::size_t kMaxInstallerBytes = std::size_t{1} << 30;
constexpr long kNoContent = 204;

// The release tooling (packaging/make_feed_entry.py) signs the trusted comment
// "timestamp:<seconds>\tfile:<installer name>\tversion:<version>", minisign's own tab-separated
// fields with the version added. The manifest is not signed, so this is the only version of the
// release that whoever serves the feed cannot change.
constexpr std::string_view kVersionField = "version:";

Result<Version, std::string> signed_version(std::string_view trusted_comment) {
  std::vector<std::string_view> named;
  for (;;) {
    const auto end = trusted_comment.find('\t');
    if (const auto field = trusted_comment.substr(0, end); field.starts_with(kVersionField)) {
      named.push_back(field.substr(kVersionField.size()));
    }
    if (end == std::string_view::npos) {
      break;
    }
    trusted_comment.remove_prefix(end + 1);
  }
  if (named.size() != 1) {
    return Err{std::string("the update's signature does not name one version")};
  }
  auto version = parse_version(named.front());
  if (!version) {
    return Err{"the update's signed version: " + version.error()};
  }
  return version;
}

// An older release that the key once signed stays validly signed for ever; only the version
// signed with it tells it apart from the newer one the feed claims to offer.
Result<void, std::string> check_signed_version(std::string_view trusted_comment,
                                               const Version& offered, const Version& running) {
  auto signed_as = signed_version(trusted_comment);
  if (!signed_as) {
    return Err{std::move(signed_as).error()};
  }
  const std::string signed_text = version_text(*signed_as);
  if (precedence(*signed_as, running) <= 0) {
    return Err{"the update's signature is for " + signed_text + ", which is not newer than the " +
               "running " + version_text(running)};
  }
  if (signed_text != version_text(offered)) {
    return Err{"the update's signature is for " + signed_text + ", not for the offered " +
               version_text(offered)};
  }
  return {};
}

}  // namespace

Result<UpdaterSettings, std::string> settings_from_json(const nlohmann::json& settings) {
  UpdaterSettings read;
  if (!settings.is_object() || !settings.contains("endpoints") ||
      !settings["endpoints"].is_array() || !settings.contains("pubkey") ||
      !settings["pubkey"].is_string()) {
    return Err{std::string("the updater settings need endpoints and pubkey")};
  }
  for (const auto& endpoint : settings["endpoints"]) {
    if (!endpoint.is_string()) {
      return Err{std::string("the updater endpoints must be texts")};
    }
    read.endpoints.push_back(endpoint.get<std::string>());
  }
  read.pubkey = settings["pubkey"].get<std::string>();
  if (settings.contains("caFile")) {
    if (!settings["caFile"].is_string()) {
      return Err{std::string("the updater's certificate authorities must be a file name")};
    }
    read.ca_file = settings["caFile"].get<std::string>();
  }
  return read;
}

Updater::Updater(UpdaterSettings settings, Version running)
    : settings_(std::move(settings)), running_(std::move(running)) {}

Result<std::optional<Release>, std::string> Updater::check() const {
  std::string failure = "no update endpoint is configured";
  for (const auto& endpoint : settings_.endpoints) {
    auto answer = https_get(endpoint, {kMaxManifestBytes, "application/json", settings_.ca_file});
    if (!answer) {
      failure = std::move(answer).error();
      continue;  // the next endpoint may answer
    }
    if (answer->status == kNoContent) {
      return std::optional<Release>();
    }
    const std::string text(answer->body.begin(), answer->body.end());
    return read_manifest(text, running_);
  }
  return Err{failure};
}

Result<std::vector<std::uint8_t>, std::string> Updater::download(const Release& release) const {
  auto answer = https_get(release.url, {kMaxInstallerBytes, "", settings_.ca_file});
  if (!answer) {
    return Err{std::move(answer).error()};
  }
  auto trusted_comment = verify_base64(settings_.pubkey, release.signature, answer->body);
  if (!trusted_comment) {
    return Err{"the update's signature does not verify: " + trusted_comment.error()};
  }
  if (auto bound = check_signed_version(*trusted_comment, release.version, running_); !bound) {
    return Err{std::move(bound).error()};
  }
  return std::move(answer->body);
}

Result<std::string, std::string> Updater::install(const Release& release,
                                                  const std::vector<std::uint8_t>& installer,
                                                  const std::string& relaunch) const {
  return start_installer(installer, installer_name(release.url), relaunch);
}

}  // namespace vq::shell::updater
