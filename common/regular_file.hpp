#pragma once

// Opening files that are read whole or written in place. Only a regular file qualifies: a named
// pipe would hold the caller until someone opens its other end, and a device such as /dev/zero
// never ends.

#include <sys/types.h>

#include <filesystem>

#include "result.hpp"
#include "unique_fd.hpp"

namespace vq {

// Opens `path` with the open(2) `flags` (O_RDONLY, or O_WRONLY with O_CREAT and the like; `mode`
// for a file that O_CREAT makes), following symbolic links unless O_NOFOLLOW says otherwise, when
// it names a regular file; anything else is refused without being read or written. Fails with the
// errno value: the system's reason (ENXIO for a pipe without a reader, opened to write), or EINVAL
// for a file of another kind.
Result<UniqueFd, int> open_regular_file(const std::filesystem::path& path, int flags,
                                        mode_t mode = 0);

// The same for `path` taken from the open folder `folder_fd` when relative, as openat(2) takes it.
Result<UniqueFd, int> open_regular_file_at(int folder_fd, const std::filesystem::path& path,
                                           int flags, mode_t mode = 0);

}  // namespace vq
