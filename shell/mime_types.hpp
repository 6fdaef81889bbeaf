#pragma once

#include <string_view>

namespace vq::shell {

// The MIME type that a page file's extension names; unknown extensions are plain bytes.
std::string_view mime_type_for(std::string_view path);

}  // namespace vq::shell
