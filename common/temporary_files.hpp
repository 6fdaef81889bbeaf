#pragma once

// The named temporary files of the atomic file writer, in the folder of the file they will replace:
// ".vq-<space>-<pid>-<16 hex digits>.tmp", where <space> is 16 hex digits that stand for this boot
// of this machine and the writer's pid namespace, in which <pid> is the writer's process. Where
// /proc does not tell them, ".vq-<16 hex digits>.tmp", as earlier versions named every file. The
// name does not grow with the target's, so a target with the longest name the folder allows can be
// written too; the leading dot hides it from file managers.
//
// A writer holds an exclusive lock (flock) on its temporary file for as long as it has one. A lock
// is not seen through every mount of the folder (bindfs, sshfs, another machine's network mount),
// so a file that nobody holds is a killed writer's only when its name shows that its writer has
// ended, or when it has not changed for a day.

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
// user's own regular files with no other name, that no writer holds, and whose writer ran in this
// boot and pid namespace and has ended or that have not changed for a day; a file that even its
// owner may not read cannot be locked, and goes only when its writer has ended. Links are never
// followed, and whatever cannot be checked stays.
void remove_leftovers(const std::filesystem::path& folder);

}  // namespace vq
