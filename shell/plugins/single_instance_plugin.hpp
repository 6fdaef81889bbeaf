#pragma once

// Plugin "single-instance": one running program per data folder. The first start locks the folder
// and runs the application; a later start on the same folder hands its arguments and working
// folder to it and ends with status 0 before opening any window.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folder_lock.hpp"
#include "shell/app.hpp"
#include "shell/plugin.hpp"
#include "shell/single_instance.hpp"

namespace vq::shell {

class SingleInstancePlugin final : public Plugin {
 public:
  // Called on the main thread of the running instance for each later start.
  using Callback =
      std::function<void(App& app, const std::vector<std::string>& args, const std::string& cwd)>;

  // Locks `folder` for this process before anything in it is read, and listens for later starts
  // on the socket named from `identifier` inside it. When another process holds the lock, this
  // start hands its arguments over in start(); an automated run (which never hands over) waits
  // a few seconds for the lock instead. Fails when the folder cannot be used or, for an
  // automated run, stays locked.
  static Result<std::unique_ptr<SingleInstancePlugin>, std::string> claim(
      const std::filesystem::path& folder, std::string_view identifier, const AppOptions& options,
      Callback on_second_instance);

  // What claim() found: the running instance's side, or the folder another process holds.
  SingleInstancePlugin(Callback on_second_instance, std::string identifier,
                       std::unique_ptr<PrimaryInstance> primary,
                       std::optional<FolderLock> held_elsewhere);

  Result<Startup, std::string> start(App& app) override;

 private:
  Callback on_second_instance_;
  std::string identifier_;
  std::unique_ptr<PrimaryInstance> primary_;
  std::optional<FolderLock> held_elsewhere_;  // the folder, when another process holds it
};

}  // namespace vq::shell
