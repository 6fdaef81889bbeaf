#include "shell/updater/updater.hpp"

#include "shell/updater/installer.hpp"
#include "shell/updater/minisign.hpp"

namespace vq::shell::updater {
namespace {

constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
constexpr std::size_t kMaxInstallerBytes = std::size_t{1} << 30;
constexpr long kNoContent = 204;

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
  if (auto verified = verify_base64(settings_.pubkey, release.signature, answer->body); !verified) {
    return Err{"the update's signature does not verify: " + verified.error()};
  }
  return std::move(answer->body);
}

Result<std::string, std::string> Updater::install(const Release& release,
                                                  const std::vector<std::uint8_t>& installer,
                                                  const std::string& relaunch) const {
  return start_installer(installer, installer_name(release.url), relaunch);
}

}  // namespace vq::shell::updater
