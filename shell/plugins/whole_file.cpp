#include "shell/plugins/whole_file.hpp"

#include <errno.h>
#include <fcntl.h>

#include "atomic_file.hpp"
#include "fd_io.hpp"
#include "os_error.hpp"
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
  return write_file_atomically(
      path, contents,
      {.mode = mode.value_or(0666), .durable = true, .keep_existing_mode = !mode.has_value()});
}

}  // namespace vq::shell
