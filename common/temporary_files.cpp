#include "temporary_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "c_handle.hpp"
#include "os_error.hpp"
#include "os_random.hpp"

namespace vq {
namespace {

constexpr std::string_view kPrefix = ".vq-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomBytes = 8;

using Listing = CHandle<DIR, ::closedir>;

bool is_temporary_name(std::string_view name) {
  if (name.size() != kPrefix.size() + 2 * kRandomBytes + kSuffix.size() ||
      !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
    return false;
  }
  const auto hex = name.substr(kPrefix.size(), 2 * kRandomBytes);
  return std::all_of(hex.begin(), hex.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A temporary file as only a writer of this user makes it: a regular file of the user's with no
// other name. A second name would belong to some other file of the user's.
bool could_be_left_behind(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

// Locks the new file `fd` and checks that `name` is still its name: between the creation and the
// lock, a cleaner may have taken it for a killed writer's file and removed it.
bool lock_under_its_name(int fd, const std::filesystem::path& name) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A file system without locks: no cleaner can take the file either.
    return errno != EWOULDBLOCK;
  }
  struct stat by_fd {};
  struct stat by_name {};
  return ::fstat(fd, &by_fd) == 0 && ::lstat(name.c_str(), &by_name) == 0 &&
         is_same_file(by_fd, by_name);
}

// Removes `name` from the folder `dir` if it is what a killed writer left: the lock shows that no
// writer holds it, and the name is checked to lead to the locked file before it goes.
void remove_if_left_behind(int dir, const char* name) {
  struct stat seen {};
  if (::fstatat(dir, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !could_be_left_behind(seen)) {
    return;
  }
  // For writing: NFS passes an exclusive flock on to the server as a write lock, which needs it.
  const UniqueFd fd(::openat(dir, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (!fd || ::fstat(fd.get(), &opened) != 0 || !is_same_file(opened, seen) ||
      !could_be_left_behind(opened) || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    return;
  }
  struct stat now {};
  if (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && is_same_file(now, seen)) {
    ::unlinkat(dir, name, 0);
  }
}

}  // namespace

Result<std::filesystem::path, std::string> at_fresh_name(
    const std::filesystem::path& folder,
    const std::function<bool(const std::filesystem::path&)>& make) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto random = random_hex(kRandomBytes);
    if (!random) {
      return Err{os_error_text(random.error())};
    }
    auto name = folder / (std::string(kPrefix) + *random + std::string(kSuffix));
    if (make(name)) {
      return name;
    }
    if (errno != EEXIST) {
      return Err{os_error_text(errno)};
    }
  }
  return Err{os_error_text(EEXIST)};
}

Result<TemporaryFile, std::string> create_temporary_file(const std::filesystem::path& folder) {
  UniqueFd fd;
  auto name = at_fresh_name(folder, [&fd](const std::filesystem::path& name) {
    fd.reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) {
      return false;
    }
    if (lock_under_its_name(fd.get(), name)) {
      return true;
    }
    fd.reset();
    errno = EEXIST;
    return false;
  });
  if (!name) {
    return Err{std::move(name).error()};
  }
  return TemporaryFile{std::move(fd), std::move(*name)};
}

void remove_leftovers(const std::filesystem::path& folder) {
  const Listing listing(::opendir(folder.c_str()));
  if (!listing) {
    return;
  }
  const int dir = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) &&
        is_temporary_name(entry->d_name)) {
      remove_if_left_behind(dir, entry->d_name);
    }
  }
}

}  // namespace vq
