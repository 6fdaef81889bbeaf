#include "shell/plugins/single_instance_plugin.hpp"

#include <chrono>
#include <thread>

namespace vq::shell {
namespace {

// An automated run after another on the same folder (a test restarting the program) finds the
// one before still ending; it waits for it this long.
constexpr auto kAutomationLockPatience = std::chrono::seconds(10);

Result<bool, std::string> lock_for_automation(FolderLock& folder) {
  const auto give_up = std::chrono::steady_clock::now() + kAutomationLockPatience;
  for (;;) {
    auto held = folder.try_lock();
    if (!held || *held || std::chrono::steady_clock::now() >= give_up) {
      return held;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

SingleInstancePlugin::SingleInstancePlugin(Callback on_second_instance, std::string identifier,
                                           std::unique_ptr<PrimaryInstance> primary,
                                           std::optional<FolderLock> held_elsewhere)
    : Plugin("single-instance"),
      on_second_instance_(std::move(on_second_instance)),
      identifier_(std::move(identifier)),
      primary_(std::move(primary)),
      held_elsewhere_(std::move(held_elsewhere)) {}

Result<std::unique_ptr<SingleInstancePlugin>, std::string> SingleInstancePlugin::claim(
    const std::filesystem::path& folder, std::string_view identifier, const AppOptions& options,
    Callback on_second_instance) {
  auto lock = FolderLock::open(folder);
  if (!lock) {
    return Err{std::move(lock).error()};
  }
  auto held = options.automation ? lock_for_automation(*lock) : lock->try_lock();
  if (!held) {
    return Err{std::move(held).error()};
  }
  if (!*held && options.automation) {
    return Err{"another process is using " + folder.string()};
  }
  if (!*held) {
    return std::make_unique<SingleInstancePlugin>(
        std::move(on_second_instance), std::string(identifier), nullptr, std::move(*lock));
  }
  auto primary = become_primary(std::move(*lock), identifier);
  if (!primary) {
    return Err{std::move(primary).error()};
  }
  return std::make_unique<SingleInstancePlugin>(
      std::move(on_second_instance), std::string(identifier), std::move(*primary), std::nullopt);
}

Result<Startup, std::string> SingleInstancePlugin::start(App& app) {
  if (held_elsewhere_) {
    std::error_code ignored;
    const SecondStart self{app.options().args, std::filesystem::current_path(ignored).string()};
    if (auto handed = hand_over(*held_elsewhere_, identifier_, self); !handed) {
      return Err{"another process is using " + held_elsewhere_->folder().string() +
                 " and did not take this start's arguments: " + handed.error()};
    }
    return Startup::end_process;
  }
  primary_->serve([this, &app](SecondStart start) {
    if (on_second_instance_) {
      on_second_instance_(app, start.args, start.cwd);
    }
  });
  return Startup::go_on;
}

}  // namespace vq::shell
