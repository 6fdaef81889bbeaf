#pragma once

// A step that a test runs at an exact read of a file that the code under test opens and reads
// itself: each read of the file waits until the hook has run for it (see PermissionHook).

#include <atomic>
#include <filesystem>
#include <functional>
#include <utility>

#include "support/permission_hook.hpp"

namespace vq::testing {

class ReadHook {
 public:
  // Runs `on_read` with the number of each read of `path`, from 0, before that read goes on.
  ReadHook(const std::filesystem::path& path, std::function<void(int)> on_read)
      : on_read_(std::move(on_read)), hook_(path, FAN_ACCESS_PERM, [this](int) {
          on_read_(reads_);
          ++reads_;
        }) {}

  // False when the system gives no permission events (no CAP_SYS_ADMIN, or a kernel without them).
  bool watching() const { return hook_.watching(); }
  // The reads so far; a read that has returned has been counted.
  int reads() const { return reads_; }

 private:
  std::function<void(int)> on_read_;
  std::atomic<int> reads_ = 0;
  PermissionHook hook_;  // last: its thread uses the members above
};

}  // namespace vq::testing
