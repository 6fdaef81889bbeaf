#include "file_access.hpp"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "unique_fd.hpp"

namespace vq {
namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr mode_t kOwnerBits = 0700;

// The file's raw access ACL, empty where it has none; nothing when it cannot be read. A mount that
// refuses extended attributes (EOPNOTSUPP) may hide an ACL whose mask its group bits show.
std::optional<std::string> access_acl_of(int fd) {
  // The ACL may grow between asking its size and reading it; a few tries settle it.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::fgetxattr(fd, kAccessAcl, nullptr, 0);
    if (size < 0) {
      return errno == ENODATA ? std::optional<std::string>(std::string()) : std::nullopt;
    }
    std::string acl(static_cast<std::size_t>(size), '\0');
    const ssize_t read = ::fgetxattr(fd, kAccessAcl, acl.data(), acl.size());
    if (read >= 0) {
      acl.resize(static_cast<std::size_t>(read));
      return acl;
    }
    if (errno != ERANGE) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool is_same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_uid == b.st_uid;
}

bool group_and_acl_given(int fd, const FileAccess& access) {
  if (access.group) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || (info.st_gid != *access.group &&
                                    ::fchown(fd, static_cast<uid_t>(-1), *access.group) != 0)) {
      return false;
    }
  }
  if (!access.acl) {
    return true;
  }
  if (access.acl->empty()) {
    return ::fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
  }
  return ::fsetxattr(fd, kAccessAcl, access.acl->data(), access.acl->size(), 0) == 0;
}

}  // namespace

FileAccess access_of_file(const std::filesystem::path& path, const struct stat& seen) {
  const FileAccess owner_only{.mode = seen.st_mode & kOwnerBits, .group = {}, .acl = {}};
  // Another file may have been put in its place since `seen`: its ACL must not pass on. O_NONBLOCK
  // keeps a pipe put there from holding the open.
  const UniqueFd fd(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !is_same_file(info, seen)) {
    return owner_only;
  }
  auto acl = access_acl_of(fd.get());
  if (!acl) {
    return owner_only;
  }
  return {.mode = info.st_mode & 0777, .group = info.st_gid, .acl = std::move(acl)};
}

bool give_access(int fd, const FileAccess& access) {
  // The bits come last: chmod sets an ACL's mask to the group bits, which were the mask of the file
  // the ACL was read from.
  const mode_t mode = group_and_acl_given(fd, access) ? access.mode : access.mode & kOwnerBits;
  return ::fchmod(fd, mode) == 0;
}

}  // namespace vq
