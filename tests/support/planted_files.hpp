#pragma once

// Files that stood at an output path before a writer replaced it: the user's own, or one that
// another user planted in a folder that both may write to. Every writer that replaces files takes
// the same rule, so its tests share these cases.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/files.hpp"

namespace vq::testing {

// The user "nobody".
inline constexpr uid_t kAnotherUser = 65534;

struct PlantedFile {
  const char* name;
  bool another_users;
  mode_t mode;
  mode_t expected;  // the bits of the file written over it, under the umask 022
};

inline constexpr PlantedFile kPlantedFiles[] = {
    {"own private file", false, 0600, 0600},
    {"own group-readable file", false, 0640, 0640},
    {"own set-user-id program", false, 04755, 0755},
    {"own set-group-id file", false, 02770, 0770},
    {"another user's set-user-id program", true, 04777, 0644},
    {"another user's world-writable file", true, 0666, 0644},
    {"another user's private file", true, 0600, 0644},
};

// Only root can give a file to another user.
inline bool can_plant_another_users_files() {
  return ::geteuid() == 0;
}

// Puts `file` at `path`; false when it is another user's and this process cannot give it away.
inline bool plant(const std::filesystem::path& path, const PlantedFile& file) {
  if (file.another_users && !can_plant_another_users_files()) {
    return false;
  }
  write_text(path, "old");
  if (file.another_users && ::chown(path.c_str(), kAnotherUser, kAnotherUser) != 0) {
    return false;
  }
  return ::chmod(path.c_str(), file.mode) == 0;  // after chown, which clears set-id bits
}

// Sets the process's umask for one scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

}  // namespace vq::testing
