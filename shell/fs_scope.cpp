#include "shell/fs_scope.hpp"

#include <algorithm>

namespace vq::shell {
namespace {

std::string normal_form(const std::filesystem::path& path) {
  auto normal = path.lexically_normal().string();
  while (normal.size() > 1 && normal.ends_with('/')) {
    normal.pop_back();
  }
  return normal;
}

}  // namespace

bool FsScope::lists(std::span<const std::string_view> paths, const std::string& normal) {
  return std::any_of(paths.begin(), paths.end(),
                     [&](std::string_view entry) { return normal_form(entry) == normal; });
}

void FsScope::allow_path(const std::filesystem::path& path) {
  if (!path.is_absolute()) {
    return;
  }
  const std::lock_guard lock(mutex_);
  allowed_.insert(normal_form(path));
}

bool FsScope::is_allowed(const std::filesystem::path& path) const {
  if (!path.is_absolute()) {
    return false;
  }
  const auto normal = normal_form(path);
  if (lists(global_.deny, normal)) {
    return false;
  }
  if (lists(global_.allow, normal)) {
    return true;
  }
  const std::lock_guard lock(mutex_);
  return allowed_.contains(normal);
}

}  // namespace vq::shell
