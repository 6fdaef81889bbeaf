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

}  // namespace

UpdaterPlugin::UpdaterPlugin() : Plugin("updater") {
  add_commands();
}

UpdaterPlugin::UpdaterPlugin(updater::UpdaterSettings settings)
    : Plugin("updater"), own_settings_(std::move(settings)) {
  add_commands();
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

void UpdaterPlugin::add_commands() {
  add_command("check", RunOn::worker, [this](PluginCall& call) -> PluginReply {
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
  });

  const auto download = [this](PluginCall& call) -> Result<std::vector<std::uint8_t>, std::string> {
    auto engine = updater();
    auto update = resources_of(call.app).get<PendingUpdate>(call.args);
    if (!engine || !update) {
      return Err{!engine ? engine.error() : update.error()};
    }
    return (*engine)->download((*update)->release());
  };
  const auto install =
      [this](PluginCall& call,
             const std::vector<std::uint8_t>& installer) -> Result<void, std::string> {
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
  };

  const auto answer = [](Result<void, std::string> done) -> PluginReply {
    if (!done) {
      return Err{std::move(done).error()};
    }
    return Json();
  };
  // Answers the resource id of the verified installer.
  add_command("download", RunOn::worker, [download](PluginCall& call) -> PluginReply {
    auto installer = download(call);
    if (!installer) {
      return Err{std::move(installer).error()};
    }
    return Json(
        resources_of(call.app).add(std::make_shared<VerifiedInstaller>(std::move(*installer))));
  });
  // Takes the update as "rid" and its verified installer as "bytesRid".
  add_command("install", RunOn::worker, [install, answer](PluginCall& call) -> PluginReply {
    auto installer = resources_of(call.app).get<VerifiedInstaller>(call.args, "bytesRid");
    if (!installer) {
      return Err{std::move(installer).error()};
    }
    return answer(install(call, (*installer)->bytes()));
  });
  add_command("download_and_install", RunOn::worker,
              [download, install, answer](PluginCall& call) -> PluginReply {
                auto installer = download(call);
                if (!installer) {
                  return Err{std::move(installer).error()};
                }
                return answer(install(call, *installer));
              });
}

}  // namespace vq::shell
