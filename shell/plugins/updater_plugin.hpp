#pragma once

// Plugin "updater": "check" offers the feed's newer release as a resource id, "download" fetches
// and verifies its installer and answers it as a resource of its own, "install" starts that
// installer and ends the program with status 0; "resources|close" lets go of either.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "shell/plugin.hpp"
#include "shell/updater/updater.hpp"

namespace vq::shell {

class UpdaterPlugin final : public Plugin {
 public:
  // With the feed and key of the application's configuration.
  UpdaterPlugin();
  // With settings of its own: tests point it at a local feed with their own authority and key.
  explicit UpdaterPlugin(updater::UpdaterSettings settings);

  Result<Startup, std::string> start(App& app) override;

 private:
  explicit UpdaterPlugin(std::optional<updater::UpdaterSettings> own_settings);

  PluginReply check(PluginCall& call);
  // Answers the resource id of the verified installer.
  PluginReply download(PluginCall& call);
  // Takes the update as "rid" and its verified installer as "bytesRid".
  PluginReply install(PluginCall& call);
  PluginReply download_and_install(PluginCall& call);

  // The installer of the update in "rid", fetched and verified.
  Result<std::vector<std::uint8_t>, std::string> verified_installer(PluginCall& call) const;
  // Starts `installer` for the update in "rid" and has the program end.
  Result<void, std::string> start_installer(PluginCall& call,
                                            const std::vector<std::uint8_t>& installer) const;
  Result<const updater::Updater*, std::string> updater() const;

  std::optional<updater::UpdaterSettings> own_settings_;
  std::unique_ptr<updater::Updater> updater_;
};

}  // namespace vq::shell
