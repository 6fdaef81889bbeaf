#pragma once

// What differs between releases of the same program, generated into a small source of its own
// (config/generate_release.py) so that another release of the program is only a relink.

#include <nlohmann/json.hpp>
#include <string>

#include "shell/app_context.hpp"

namespace vq::release {

// The version the program reports, as text and as the version the updater compares with.
std::string version_text();
shell::SemanticVersion version();

// The updater plugin's settings: the feed to ask and the key its installers are signed with.
nlohmann::json updater_settings();

}  // namespace vq::release
