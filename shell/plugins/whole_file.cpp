#include "shell/plugins/whole_file.hpp"

#include <errno.h>
#include <fcntl.h>

#include "atomic_file.hpp"
#include "fd_io.hpp"
#include "os_error.hpp"
#include "regular_file.hpp"
#include "shell/bridge_message.hpp"

namespace vq::shell {

Result<std::vector<std::uint8_t>, std::string> read_whole_file(const std::string& path,
                                                               std::size_t max_bytes) {
  const auto fd = open_regular_file(path, O_RDONLY);
  if (!fd) {
    return Err{os_error_text(fd.error())};
  }
  std::vector<std::uint8_t> contents;
  if (!read_to_end(fd->get(), contents, max_bytes)) {
    if (errno == EFBIG) {
      return Err{"the file is too large for the page (more than " + mebibytes(max_bytes) + ")"};
    }
    return Err{os_error_text(errno)};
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
