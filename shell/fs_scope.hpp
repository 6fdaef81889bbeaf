#pragma once

// The paths that the file-system commands may touch. The global scope from the build is fixed;
// the run-time scope starts empty and grows only by what the user picks in a file dialog, so the
// page can write exactly the file that the user has just chosen and nothing else.
//
// Paths are compared as the kernel resolves them, not as text: "<chosen folder>/<link>/../x"
// names "x" beside the link's target, wherever that is.

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "shell/permissions.hpp"

namespace vq::shell {

class FsScope {
 public:
  explicit FsScope(PathScope global) : global_(global) {}

  // Allows `path`, as it resolves now, until the program ends. Relative paths are ignored: a
  // dialog always answers with absolute ones.
  void allow_path(const std::filesystem::path& path);

  // True when the file that `path` (absolute) reaches is allowed by the global scope or the
  // run-time scope, and not denied by the global scope.
  bool is_allowed(const std::filesystem::path& path) const;

 private:
  PathScope global_;
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> allowed_;
};

}  // namespace vq::shell
