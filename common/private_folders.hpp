#pragma once

#include <filesystem>
#include <string>

#include "result.hpp"

namespace vq {

// The folder that could not be made and the errno value that says why.
struct FolderFailure {
  std::filesystem::path folder;
  int error_number;

  // "cannot create <folder>: <OS text>"
  std::string text() const;
};

// Creates `folder` and every missing folder above it with mode 0700; folders that already exist
// are left as they are. Fails for the first one that cannot be made.
Result<void, FolderFailure> create_private_folders(const std::filesystem::path& folder);

}  // namespace vq
