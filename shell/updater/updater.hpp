#pragma once

// The updater's work apart from the page: check the feed, download and verify the installer,
// hand over to it.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "result.hpp"
#include "shell/updater/https_get.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/semver.hpp"

namespace vq::shell::updater {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // HTTPS addresses of the manifest, tried in order
  std::string pubkey;                  // Base64 of the minisign public key file
  std::string ca_file;                 // empty: the system's authorities (tests give their own)
};

// The plugin's settings as the configuration holds them: {endpoints: [...], pubkey}, and in the
// test builds of the update journey only, "caFile", the authorities their local feed uses.
Result<UpdaterSettings, std::string> settings_from_json(const nlohmann::json& settings);

class Updater {
 public:
  Updater(UpdaterSettings settings, Version running);

  const Version& running() const { return running_; }

  // The newer release the feed offers, or nothing.
  Result<std::optional<Release>, std::string> check() const;

  // The installer's bytes, only once its signature has verified and its trusted comment names the
  // offered version, newer than the running one.
  Result<std::vector<std::uint8_t>, std::string> download(const Release& release) const;

  // Starts the verified installer, asking it to start `relaunch` when it is done. Answers the
  // path it was written to.
  Result<std::string, std::string> install(const Release& release,
                                           const std::vector<std::uint8_t>& installer,
                                           const std::string& relaunch) const;

 private:
  UpdaterSettings settings_;
  Version running_;
};

}  // namespace vq::shell::updater
