#include "shell/fs_scope.hpp"

#include <algorithm>

namespace vq::shell {
namespace {

namespace fs = std::filesystem;

// The file that the kernel reaches for `path`: its folder with every link, "." and ".." resolved,
// then its last name as given, since a save dialog answers names that do not exist yet.
std::optional<fs::path> resolved(const fs::path& path) {
  if (!path.is_absolute()) {
    return std::nullopt;
  }
  std::string text = path.native();
  while (text.size() > 1 && text.ends_with('/')) {
    text.pop_back();
  }
  const fs::path trimmed(text);
  const fs::path name = trimmed.filename();
  std::error_code error;
  if (name.empty() || name == "." || name == "..") {
    auto whole = fs::canonical(trimmed, error);
    return error ? std::nullopt : std::optional(std::move(whole));
  }
  auto folder = fs::canonical(trimmed.parent_path(), error);
  return error ? std::nullopt : std::optional(folder / name);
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
