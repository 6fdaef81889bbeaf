#include "shell/plugins/opener_plugin.hpp"

#include "shell/reveal.hpp"

namespace vq::shell {

Result<void, std::string> OpenerPlugin::reveal(const std::string& path) const {
  return reveal_in_file_manager(path);
}

}  // namespace vq::shell
