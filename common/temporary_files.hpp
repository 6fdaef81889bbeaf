#pragma once

// The named temporary files of the atomic file writer: ".vq-<16 hex digits>.tmp" in the folder of
// the file they will replace. The name does not grow with the target's, so a target with the
// longest name the folder allows can be written too; the leading dot hides it from file managers.
//
// A writer holds an exclusive lock (flock) on its temporary file for as long as it has one, so a
// file of that name that nobody holds was left by a writer that was killed.

#include <filesystem>
#include <functional>
#include <string>

#include "result.hpp"
#include "unique_fd.hpp"

namespace vq {

// Runs `make` on fresh temporary names in `folder` until it succeeds on one, and returns that
// name. `make` fails with errno EEXIST to ask for another name; any other errno ends the tries.
Result<std::filesystem::path, std::string> at_fresh_name(
    const std::filesystem::path& folder,
    const std::function<bool(const std::filesystem::path&)>& make);

struct TemporaryFile {
  UniqueFd fd;
  std::filesystem::path name;
};

// Creates a temporary file in `folder`, readable by its owner alone, and locks it.
Result<TemporaryFile, std::string> create_temporary_file(const std::filesystem::path& folder);

// Removes from `folder` what writers that were killed left there: temporary files that are the
// user's own regular files with no other name and that no writer holds. Links are never followed,
// and whatever cannot be checked stays.
void remove_leftovers(const std::filesystem::path& folder);

}  // namespace vq
