#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "unique_fd.hpp"

namespace vq::testing {

// A watch on one file or folder, for tests that check how often something was opened or
// created there.
class FileEvents {
 public:
  FileEvents(const std::filesystem::path& path, std::uint32_t mask)
      : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    watching_ = fd_ && ::inotify_add_watch(fd_.get(), path.c_str(), mask) >= 0;
  }

  bool watching() const { return watching_; }

  // How many of the queued events since the last call carry `event`. Watch a second kind of event
  // that alternates with it (opens with closes) when repeats must count: the queue merges
  // identical events that follow each other.
  int count(std::uint32_t event) {
    alignas(inotify_event) char buffer[4096];
    int seen = 0;
    for (ssize_t got; (got = ::read(fd_.get(), buffer, sizeof buffer)) > 0;) {
      for (const char* at = buffer; at < buffer + got;) {
        const auto* queued = reinterpret_cast<const inotify_event*>(at);
        seen += (queued->mask & event) != 0 ? 1 : 0;
        at += sizeof(inotify_event) + queued->len;
      }
    }
    return seen;
  }

 private:
  UniqueFd fd_;
  bool watching_ = false;
};

}  // namespace vq::testing
