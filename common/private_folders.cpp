#include "private_folders.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "os_error.hpp"

namespace vq {

std::string FolderFailure::text() const {
  return "cannot create " + folder.string() + ": " + os_error_text(error_number);
}

Result<void, FolderFailure> create_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path prefix;
  for (const auto& part : folder) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return Err{FolderFailure{prefix, errno}};
    }
  }
  return {};
}

}  // namespace vq
