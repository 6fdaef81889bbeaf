#pragma once

#include <string>
#include <vector>

namespace vq::shell {

// The native paths of the file: URIs of a text/uri-list drop; other URIs are left out.
std::vector<std::string> paths_from_uris(const char* const* uris);

}  // namespace vq::shell
