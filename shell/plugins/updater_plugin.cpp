#include "shell/plugins/updater_plugin.hpp"

#include <cstdint>
#include <vector>

#include "shell/app.hpp"
#include "shell/plugins/resources_plugin.hpp"
#include "shell/updater/installer.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

constexpr int kInstalledStatus = 0;

// An offered release.
class PendingUpdate final : public Resource {
 public:
  explicit PendingUpdate(updater::Release release) : release_(std::move(release)) {}
  const updater::Release& release() const { return release_; }

 private:
  const updater::Release release_;
};

// An installer whose signature has verified; the page holds it apart from its update, so that it
// can let go of the bytes and keep the offer.
class VerifiedInstaller final : public Resource {
 public:
  explicit VerifiedInstaller(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  const std::vector<std::uint8_t> bytes_;
};

Json optional_json(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json();
}

PluginReply null_reply(Result<void, std::string> done) {
  if (!done) {
    return Err{std::move(done).error()};
  }
  return Json();
}

}  // namespace

UpdaterPlugin::UpdaterPlugin() : UpdaterPlugin(std::optional<updater::UpdaterSettings>()) {}

UpdaterPlugin::UpdaterPlugin(updater::UpdaterSettings settings)
    : UpdaterPlugin(std::optional(std::move(settings))) {}

UpdaterPlugin::UpdaterPlugin(std::optional<updater::UpdaterSettings> own_settings)
    : Plugin("updater"), own_settings_(std::move(own_settings)) {
  static constexpr MemberCommandRow<UpdaterPlugin> kCommands[] = {
      {"check", RunOn::worker, &UpdaterPlugin::check},
      {"download", RunOn::worker, &UpdaterPlugin::download},
      {"install", RunOn::worker, &UpdaterPlugin::install},
      {"download_and_install", RunOn::worker, &UpdaterPlugin::download_and_install},
  };
  add_commands(*this, kCommands);
}

Result<Startup, std::string> UpdaterPlugin::start(App& app) {
  updater::UpdaterSettings settings;
  if (own_settings_) {
    settings = *own_settings_;
  } else {
    const auto& plugins = app.context().config.plugins;
    const auto found = plugins.find(name());
    if (found == plugins.end()) {
      return Err{std::string("the updater has no settings")};
    }
    auto read = updater::settings_from_json(found->second);
    if (!read) {
      return Err{std::move(read).error()};
    }
    settings = std::move(*read);
  }
  updater_ = std::make_unique<updater::Updater>(std::move(settings),
                                                updater::version_of(app.context().package.version));
  return Startup::go_on;
}

Result<const updater::Updater*, std::string> UpdaterPlugin::updater() const {
  if (!updater_) {
    return Err{std::string("the updater has not started")};
  }
  return updater_.get();
}

PluginReply UpdaterPlugin::check(PluginCall& call) {
  auto engine = updater();
  if (!engine) {
    return Err{std::move(engine).error()};
  }
  auto release = (*engine)->check();
  if (!release) {
    return Err{std::move(release).error()};
  }
  if (!*release) {
    return Json();
  }
  const updater::Release& offered = **release;
  Json metadata{{"available", true},
                {"currentVersion", updater::version_text((*engine)->running())},
                {"version", offered.version_text},
                {"date", optional_json(offered.pub_date)},
                {"body", optional_json(offered.notes)}};
  metadata["rid"] = resources_of(call.app).add(std::make_shared<PendingUpdate>(offered));
  return metadata;
}

PluginReply UpdaterPlugin::download(PluginCall& call) {
  auto installer = verified_installer(call);
  if (!installer) {
    return Err{std::move(installer).error()};
  }
  return Json(
      resources_of(call.app).add(std::make_shared<VerifiedInstaller>(std::move(*installer))));
}

PluginReply UpdaterPlugin::install(PluginCall& call) {
  auto installer = resources_of(call.app).get<VerifiedInstaller>(call.args, "bytesRid");
  if (!installer) {
    return Err{std::move(installer).error()};
  }
  return null_reply(start_installer(call, (*installer)->bytes()));
}

PluginReply UpdaterPlugin::download_and_install(PluginCall& call) {
  auto installer = verified_installer(call);
  if (!installer) {
    return Err{std::move(installer).error()};
  }
  return null_reply(start_installer(call, *installer));
}

Result<std::vector<std::uint8_t>, std::string> UpdaterPlugin::verified_installer(
    PluginCall& call) const {
  auto engine = updater();
  auto update = resources_of(call.app).get<PendingUpdate>(call.args);
  if (!engine || !update) {
    return Err{!engine ? engine.error() : update.error()};
  }
  return (*engine)->download((*update)->release());
}

Result<void, std::string> UpdaterPlugin::start_installer(
    PluginCall& call, const std::vector<std::uint8_t>& installer) const {
  auto engine = updater();
  auto update = resources_of(call.app).get<PendingUpdate>(call.args);
  if (!engine || !update) {
    return Err{!engine ? engine.error() : update.error()};
  }
  auto program = updater::running_program();
  if (!program) {
    return Err{std::move(program).error()};
  }
  auto started = (*engine)->install((*update)->release(), installer, *program);
  if (!started) {
    return Err{std::move(started).error()};
  }
  App& app = call.app;
  app.run_on_main([&app] { app.exit(kInstalledStatus); });
  return {};
}

}  // namespace vq::shell
