#pragma once

// A folder of its own for a benchmark's files, removed at the end.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class BenchFolder {
 public:
  // `name` goes into the folder's name, so that a folder left by a killed run tells whose it is.
  explicit BenchFolder(const std::string& name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("vq-" + name + "-XXXXXX")).string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};
