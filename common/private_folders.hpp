#pragma once

#include <errno.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "os_error.hpp"
#include "result.hpp"

namespace vq {

// Creates `folder` and every missing folder above it with mode 0700; folders that already exist
// are left as they are. Fails with "cannot create <folder>: <OS text>" for the first one that
// cannot be made.
inline Result<void, std::string> create_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path prefix;
  for (const auto& part : folder) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return Err{"cannot create " + prefix.string() + ": " + os_error_text(errno)};
    }
  }
  return {};
}

}  // namespace vq
