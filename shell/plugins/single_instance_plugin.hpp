#pragma once

// Plugin "single-instance": the first start runs the application; a later start hands its
// arguments and working folder to it and ends with status 0 before opening any window.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.hpp"
#include "shell/single_instance.hpp"

namespace vq::shell {

class SingleInstancePlugin final : public Plugin {
 public:
  // Called on the main thread of the running instance for each later start.
  using Callback =
      std::function<void(App& app, const std::vector<std::string>& args, const std::string& cwd)>;

  explicit SingleInstancePlugin(Callback on_second_instance);

  Result<Startup, std::string> start(App& app) override;

 private:
  Callback on_second_instance_;
  std::unique_ptr<PrimaryInstance> primary_;
};

}  // namespace vq::shell
