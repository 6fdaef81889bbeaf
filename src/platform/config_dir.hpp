#pragma once

// The user's folders for settings and data, following the XDG base-directory rules. Without HOME
// and without the XDG variable there is no folder at all: the caller reports that rather than
// writing somewhere unexpected.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vq {

inline constexpr std::string_view kNoConfigFolder =
    "failed to find the configuration folder: neither XDG_CONFIG_HOME nor HOME is set";

// $XDG_CONFIG_HOME, else $HOME/.config.
std::optional<std::filesystem::path> config_dir();

// $XDG_DATA_HOME, else $HOME/.local/share.
std::optional<std::filesystem::path> data_dir();

// <config_dir>/vqst/keylist.json
std::optional<std::filesystem::path> key_list_path();

}  // namespace vq
