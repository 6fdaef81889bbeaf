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

// Unsets each XDG base-folder variable that holds a relative path, and drops the relative entries
// of the folder lists, so that GLib and all that reads its folders through it (GTK, WebKit, the
// processes they start) ignore them as the functions above do: GLib 2.74 takes such a value as
// it is, a folder under wherever the program was started. GLib reads each variable once, and
// setenv is unsafe beside other threads: call this first thing in main.
void ignore_relative_base_folders();

}  // namespace vq
