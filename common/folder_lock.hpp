#pragma once

// One process at a time per folder: an exclusive flock on a lock file inside the folder, held
// while the value lives. The kernel lets go when the process ends, however it ends, so a lock
// left by a crashed process never keeps the next one out.

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>

#include "os_error.hpp"
#include "private_folders.hpp"
#include "result.hpp"
#include "unique_fd.hpp"

namespace vq {

class FolderLock {
 public:
  // Opens `folder`, creating it and every missing folder above it with mode 0700, and the lock
  // file inside it. Takes no lock yet.
  static Result<FolderLock, std::string> open(const std::filesystem::path& folder) {
    if (auto created = create_private_folders(folder); !created) {
      return Err{created.error().text()};
    }
    UniqueFd folder_fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_fd) {
      return Err{"cannot open " + folder.string() + ": " + os_error_text(errno)};
    }
    // Read-write: where flock is carried by byte-range locks (NFS), an exclusive lock needs it.
    UniqueFd lock_fd(
        ::openat(folder_fd.get(), kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock_fd) {
      return Err{"cannot open " + (folder / kLockFileName).string() + ": " + os_error_text(errno)};
    }
    return FolderLock(folder, std::move(folder_fd), std::move(lock_fd));
  }

  // Takes the lock unless another process holds it; tells whether this value holds it now.
  Result<bool, std::string> try_lock() { return take(LOCK_EX | LOCK_NB); }

  // Waits while another process holds the lock, then takes it.
  Result<void, std::string> lock() {
    auto taken = take(LOCK_EX);
    if (!taken) {
      return Err{std::move(taken).error()};
    }
    return {};
  }

  bool held() const { return held_; }
  const std::filesystem::path& folder() const { return folder_; }
  // The open folder: names inside it stay reachable whatever the length of its path.
  int folder_fd() const { return folder_fd_.get(); }

 private:
  static constexpr const char* kLockFileName = ".lock";

  FolderLock(std::filesystem::path folder, UniqueFd folder_fd, UniqueFd lock_fd)
      : folder_(std::move(folder)),
        folder_fd_(std::move(folder_fd)),
        lock_fd_(std::move(lock_fd)) {}

  Result<bool, std::string> take(int operation) {
    while (!held_) {
      if (::flock(lock_fd_.get(), operation) == 0) {
        held_ = true;
      } else if (errno == EWOULDBLOCK) {
        return false;
      } else if (errno != EINTR) {
        return Err{"cannot lock " + folder_.string() + ": " + os_error_text(errno)};
      }
    }
    return true;
  }

  std::filesystem::path folder_;
  UniqueFd folder_fd_;
  UniqueFd lock_fd_;
  bool held_ = false;
};

}  // namespace vq
