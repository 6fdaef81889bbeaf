#include "shell/fs_scope.hpp"

#include <algorithm>

namespace vq::shell {
namespace {

namespace fs = std::filesystem;

// The file that the kernel reaches for `path`: its folder with every link, "." and ".." resolved,
// then its last name as given, since a save dialog answers names that do not exist yet. Folders
// that do not exist yet keep their names as given, so the path is resolved again once they do.
std::optional<fs::path> resolved(const fs::path& path) {
  std::string text = path.native();
  // The kernel would stop at the NUL and reach another file than the one checked here.
  if (!path.is_absolute() || text.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  while (text.size() > 1 && text.ends_with('/')) {
    text.pop_back();
  }
  fs::path folder(text);
  fs::path tail;
  if (const auto name = folder.filename(); !name.empty() && name != "." && name != "..") {
    tail = name;
    folder = folder.parent_path();
  }
  for (;;) {
    std::error_code error;
    auto real = fs::canonical(folder, error);
    if (!error) {
      return tail.empty() ? real : real / tail;
    }
    if (error != std::errc::no_such_file_or_directory || folder == folder.root_path()) {
      return std::nullopt;
    }
    tail = tail.empty() ? folder.filename() : folder.filename() / tail;
    folder = folder.parent_path();
  }
}

bool lists(std::span<const std::string_view> entries, const fs::path& file) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](std::string_view entry) { return resolved(fs::path(entry)) == file; });
}

}  // namespace

void FsScope::allow_path(const fs::path& path) {
  auto file = resolved(path);
  if (!file) {
    return;
  }
  const std::lock_guard lock(mutex_);
  allowed_.insert(std::move(*file));
}

bool FsScope::is_allowed(const fs::path& path) const {
  const auto file = resolved(path);
  if (!file || lists(global_.deny, *file)) {
    return false;
  }
  if (lists(global_.allow, *file)) {
    return true;
  }
  const std::lock_guard lock(mutex_);
  return allowed_.contains(*file);
}

}  // namespace vq::shell
