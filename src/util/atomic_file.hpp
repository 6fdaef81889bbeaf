#pragma once

// Whole-file replacement that never leaves a partial file behind: the bytes go to a temporary
// file in the target's folder, which is then renamed over the target. A failure at any step
// leaves whatever stood at the target path untouched.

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
  // When replacing an existing file, give the new one the old one's permission bits.
  bool keep_existing_mode = false;
};

// Failures carry the operating system's text, e.g. "Permission denied (os error 13)".
Result<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes,
                                                const AtomicWriteOptions& options);

}  // namespace vq
