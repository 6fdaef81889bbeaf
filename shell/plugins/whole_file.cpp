#include "shell/plugins/whole_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fd_io.hpp"
#include "os_error.hpp"
#include "os_random.hpp"
#include "unique_fd.hpp"

namespace vq::shell {
namespace {

Err<std::string> os_failure() {
  return Err{os_error_text(errno)};
}

}  // namespace

Result<std::vector<std::uint8_t>, std::string> read_whole_file(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    return os_failure();
  }
  std::vector<std::uint8_t> contents;
  if (!read_rest(fd.get(), contents)) {
    return os_failure();
  }
  return contents;
}

Result<void, std::string> replace_whole_file(const std::string& path,
                                             std::span<const std::uint8_t> contents,
                                             std::optional<mode_t> mode) {
  // lstat: a link at the path is replaced like a missing file, so its target's bits mean nothing.
  struct stat existing {};
  const bool kept = !mode && ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  const mode_t created_mode = mode ? *mode : kept ? (existing.st_mode & 07777) : 0666;
  // A short name of its own: one built from the target's name would not fit beside a target
  // whose name is already as long as the folder allows.
  const auto suffix = random_hex(6);
  if (!suffix) {
    return Err{os_error_text(suffix.error())};
  }
  const std::string temporary =
      (std::filesystem::path(path).parent_path() / (".vq-" + *suffix + ".tmp")).string();
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, created_mode));
  if (!fd) {
    return os_failure();
  }
  // A kept mode is set exactly, past the umask, as the replaced file had it.
  const bool written = write_all(fd.get(), contents) && ::fsync(fd.get()) == 0 &&
                       (!kept || ::fchmod(fd.get(), created_mode) == 0);
  const int write_error = errno;
  fd.reset();
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = written ? errno : write_error;
    ::unlink(temporary.c_str());
    return Err{os_error_text(error)};
  }
  return {};
}

}  // namespace vq::shell
