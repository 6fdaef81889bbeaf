#pragma once

// A step that a test runs while an access to a file waits: fanotify's permission events hold each
// access of the kinds asked for until the step has run. They need CAP_SYS_ADMIN.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include "unique_fd.hpp"

namespace vq::testing {

class PermissionHook {
 public:
  // Runs `on_access` with the hook's own descriptor of the file for each access of `events`
  // (FAN_ACCESS_PERM, FAN_OPEN_PERM, with FAN_EVENT_ON_CHILD for a folder's files) on `path`.
  PermissionHook(const std::filesystem::path& path, std::uint64_t events,
                 std::function<void(int fd)> on_access)
      : group_(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY)),
        quit_(::eventfd(0, EFD_CLOEXEC)),
        on_access_(std::move(on_access)) {
    if (group_ && quit_ &&
        ::fanotify_mark(group_.get(), FAN_MARK_ADD, events, AT_FDCWD, path.c_str()) == 0) {
      thread_ = std::thread([this] { answer(); });
    }
  }
  PermissionHook(const PermissionHook&) = delete;
  PermissionHook& operator=(const PermissionHook&) = delete;
  ~PermissionHook() {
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
        on_access_(event->fd);
        const fanotify_response allow{.fd = event->fd, .response = FAN_ALLOW};
        if (::write(group_.get(), &allow, sizeof allow) != sizeof allow) {
          return;  // the access waits until the hook goes, which lets it on
        }
      }
    }
  }

  UniqueFd group_;
  UniqueFd quit_;
  std::function<void(int)> on_access_;
  std::thread thread_;
};

}  // namespace vq::testing
