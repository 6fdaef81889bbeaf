#pragma once

// Whole-file reads and writes for the file-system plugin.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "result.hpp"

namespace vq::shell {

// Reads a regular file whole (open_regular_file): a pipe or a device fails at once with
// "Invalid argument (os error 22)". A file of more than `max_bytes` fails with "the file is too
// large for the page (more than <max_bytes in MiB>)", one whose size says so before anything is
// read or reserved. Other failures read "<system text> (os error N)".
Result<std::vector<std::uint8_t>, std::string> read_whole_file(const std::string& path,
                                                               std::size_t max_bytes);

// Writes a new file beside `path`, flushes it and renames it over `path` (write_file_atomically),
// so a reader sees the old contents or the new ones and never a part. The file gets `mode` (less
// the umask); without one, a regular file that stood there keeps its permission bits and a new one
// gets the usual ones (0666 less the umask). A symbolic link at `path` is replaced, not followed;
// a folder, pipe, device or socket there is left alone and the write fails.
Result<void, std::string> replace_whole_file(const std::string& path,
                                             std::span<const std::uint8_t> contents,
                                             std::optional<mode_t> mode);

}  // namespace vq::shell
