#pragma once

// A step that a test runs at an exact read of a file that the code under test opens and reads
// itself: each read of the file waits until the hook has run for it. It rests on fanotify's
// permission events, which need CAP_SYS_ADMIN.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include "unique_fd.hpp"

namespace vq::testing {

class ReadHook {
 public:
  // Runs `on_read` with the number of each read of `path`, from 0, before that read goes on.
  ReadHook(const std::filesystem::path& path, std::function<void(int)> on_read)
      : group_(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY)),
        quit_(::eventfd(0, EFD_CLOEXEC)),
        on_read_(std::move(on_read)) {
    if (group_ && quit_ &&
        ::fanotify_mark(group_.get(), FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, path.c_str()) == 0) {
      thread_ = std::thread([this] { answer(); });
    }
  }
  ReadHook(const ReadHook&) = delete;
  ReadHook& operator=(const ReadHook&) = delete;
  ~ReadHook() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto written = ::write(quit_.get(), &one, sizeof one);
      thread_.join();
    }
  }

  // False when the system gives no permission events (no CAP_SYS_ADMIN, or a kernel without them).
  bool watching() const { return thread_.joinable(); }
  // The reads so far; a read that has returned has been counted.
  int reads() const { return reads_; }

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
        on_read_(reads_);
        ++reads_;
        const fanotify_response allow{.fd = event->fd, .response = FAN_ALLOW};
        if (::write(group_.get(), &allow, sizeof allow) != sizeof allow) {
          return;  // the read waits until the hook goes, which lets it on
        }
      }
    }
  }

  UniqueFd group_;
  UniqueFd quit_;
  std::function<void(int)> on_read_;
  std::atomic<int> reads_ = 0;
  std::thread thread_;
};

}  // namespace vq::testing
