#pragma once

// A step that a test runs at each opening of a file in a folder, while that opening waits: it can
// change the folder between the open and what the code under test does next. It rests on
// fanotify's permission events, which need CAP_SYS_ADMIN. The step must not open files in the
// folder itself, which would wait for its own answer.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "unique_fd.hpp"

namespace vq::testing {

class OpenHook {
 public:
  // Runs `on_open` with the path of each file opened in `folder` (not below it), before that open
  // returns.
  OpenHook(const std::filesystem::path& folder,
           std::function<void(const std::filesystem::path&)> on_open)
      : group_(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY)),
        quit_(::eventfd(0, EFD_CLOEXEC)),
        on_open_(std::move(on_open)) {
    if (group_ && quit_ &&
        ::fanotify_mark(group_.get(), FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                        folder.c_str()) == 0) {
      thread_ = std::thread([this] { answer(); });
    }
  }
  OpenHook(const OpenHook&) = delete;
  OpenHook& operator=(const OpenHook&) = delete;
  ~OpenHook() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto written = ::write(quit_.get(), &one, sizeof one);
      thread_.join();
    }
  }

  // False when the system gives no permission events (no CAP_SYS_ADMIN, or a kernel without them).
  bool watching() const { return thread_.joinable(); }

 private:
  void answer() {
    pollfd waits[] = {{.fd = group_.get(), .events = POLLIN, .revents = 0},
                      {.fd = quit_.get(), .events = POLLIN, .revents = 0}};
    for (;;) {
      if (::poll(waits, 2, -1) < 0 && errno != EINTR) {
        return;
      }
      if (waits[1].revents != 0) {
        return;
      }
      alignas(fanotify_event_metadata) char buffer[4096];
      ssize_t left = ::read(group_.get(), buffer, sizeof buffer);
      for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
           FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        const UniqueFd file(event->fd);  // the hook's own opening of the file
        std::error_code error;
        const auto path =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(event->fd), error);
        if (!error) {
          on_open_(path);
        }
        const fanotify_response allow{.fd = event->fd, .response = FAN_ALLOW};
        if (::write(group_.get(), &allow, sizeof allow) != sizeof allow) {
          return;  // the open waits until the hook goes, which lets it on
        }
      }
    }
  }

  UniqueFd group_;
  UniqueFd quit_;
  std::function<void(const std::filesystem::path&)> on_open_;
  std::thread thread_;
};

}  // namespace vq::testing
