#include "regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace vq {

Result<UniqueFd, int> open_regular_file(const std::filesystem::path& path, int flags, mode_t mode) {
  return open_regular_file_at(AT_FDCWD, path, flags, mode);
}

Result<UniqueFd, int> open_regular_file_at(int folder_fd, const std::filesystem::path& path,
                                           int flags, mode_t mode) {
  // Without O_NONBLOCK the open itself waits for a pipe's other end. The kind is taken from the
  // opened descriptor, so a file swapped in after a look at the path cannot slip through; a
  // regular file ignores O_NONBLOCK.
  UniqueFd fd(::openat(folder_fd, path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
  if (!fd) {
    return Err{errno};
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return Err{errno};
  }
  if (!S_ISREG(info.st_mode)) {
    return Err{EINVAL};
  }
  return fd;
}

}  // namespace vq
