#pragma once

// Whole-file replacement that never leaves a partial file behind: the bytes go to a temporary
// file in the target's folder, which is then renamed over the target. A failure at any step
// leaves whatever stood at the target path untouched.
//
// The target is replaced only when it is absent, a regular file or a symbolic link. A link is
// replaced itself, never followed: a link planted at the path cannot send the bytes elsewhere.
// A folder, a pipe, a device or a socket there is left alone and the write fails at once.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "result.hpp"

namespace vq {

struct AtomicWriteOptions {
  // Permission bits of a newly created file (the umask applies).
  mode_t mode = 0666;
  // Flush the file and its folder to the storage device before returning.
  bool durable = false;
  // When replacing a regular file, give the new one the old one's permission bits.
  bool keep_existing_mode = false;
};

// Failures carry the operating system's text, e.g. "Permission denied (os error 13)"; a target
// that is not replaced for its kind fails with "Is a directory (os error 21)" (a folder) or
// "File exists (os error 17)".
Result<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes,
                                                const AtomicWriteOptions& options);

}  // namespace vq
