#include "platform/store_check.hpp"

#include <array>
#include <filesystem>
#include <system_error>

namespace vq {
namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// Splits a path into its components after a root, skipping empty and "." ones.
class ComponentReader {
 public:
  explicit ComponentReader(std::string_view rest) : rest_(rest) {}

  // The next component, or an empty view at the end.
  std::string_view next() {
    for (;;) {
      while (!rest_.empty() && is_separator(rest_.front())) {
        rest_.remove_prefix(1);
      }
      std::size_t length = 0;
      while (length < rest_.size() && !is_separator(rest_[length])) {
        ++length;
      }
      const std::string_view component = rest_.substr(0, length);
      rest_.remove_prefix(length);
      if (component != ".") {
        return component;
      }
    }
  }

 private:
  std::string_view rest_;
};

}  // namespace

bool is_under_windows_apps(std::string_view path) {
  // "C:" then a root separator. Anything else in front (a second separator for UNC and
  // verbatim paths, another drive, no root) is a different start.
  if (path.size() < 3 || (path[0] != 'C' && path[0] != 'c') || path[1] != ':' ||
      !is_separator(path[2])) {
    return false;
  }
  ComponentReader components(path.substr(3));
  constexpr std::array<std::string_view, 2> kFolders{"Program Files", "WindowsApps"};
  for (const std::string_view folder : kFolders) {
    if (components.next() != folder) {
      return false;
    }
  }
  return true;
}

bool is_from_microsoft_store() {
  std::error_code error;
  const auto working_directory = std::filesystem::current_path(error);
  return !error && is_under_windows_apps(working_directory.native());
}

}  // namespace vq
