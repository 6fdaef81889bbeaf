#include "shell/drag_drop.hpp"

#include <glib.h>

#include "shell/glib_ptr.hpp"

namespace vq::shell {

std::vector<std::string> paths_from_uris(const char* const* uris) {
  std::vector<std::string> paths;
  for (; uris != nullptr && *uris != nullptr; ++uris) {
    const GCharPtr path(g_filename_from_uri(*uris, nullptr, nullptr));
    if (path) {
      paths.emplace_back(path.get());
    }
  }
  return paths;
}

}  // namespace vq::shell
