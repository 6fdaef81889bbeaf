#pragma once

// A step that a test runs at each opening of a file in a folder, while that opening waits: it can
// change the folder between the open and what the code under test does next (see PermissionHook).
// The step must not open files in the folder itself, which would wait for its own answer.

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "support/permission_hook.hpp"

namespace vq::testing {

class OpenHook {
 public:
  // Runs `on_open` with the path of each file opened in `folder` (not below it), before that open
  // returns.
  OpenHook(const std::filesystem::path& folder,
           std::function<void(const std::filesystem::path&)> on_open)
      : hook_(folder, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, [on_open = std::move(on_open)](int fd) {
          std::error_code error;
          const auto path =
              std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
          if (!error) {
            on_open(path);
          }
        }) {}

  // False when the system gives no permission events (no CAP_SYS_ADMIN, or a kernel without them).
  bool watching() const { return hook_.watching(); }

 private:
  PermissionHook hook_;
};

}  // namespace vq::testing
