#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vq::testing {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The names in a folder, sorted, so that a test sees any temporary file left behind.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The permission bits of each file that this process holds open in `folder` while it has no name
// there (made with O_TMPFILE, or removed since): a file that is being written, as others could
// reach it through the process's descriptors.
inline std::vector<mode_t> unnamed_files_open_in(const std::filesystem::path& folder) {
  std::vector<mode_t> modes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const auto target = std::filesystem::read_symlink(entry.path(), error).string();
    struct stat info {};
    if (!error && target.starts_with(folder.string() + "/") && target.ends_with(" (deleted)") &&
        ::stat(entry.path().c_str(), &info) == 0) {
      modes.push_back(info.st_mode & 07777);
    }
  }
  return modes;
}

}  // namespace vq::testing
