#pragma once

// Opening files that are read whole. Only a regular file qualifies: a named pipe would hold the
// caller until someone writes to it, and a device such as /dev/zero never ends.

#include <filesystem>

#include "result.hpp"
#include "unique_fd.hpp"

namespace vq {

// Opens `path` with `access` (O_RDONLY or O_RDWR), following symbolic links, when it names a
// regular file; anything else is refused without being read. Fails with the errno value: the
// system's reason, or EINVAL for a file of another kind.
Result<UniqueFd, int> open_regular_file(const std::filesystem::path& path, int access);

}  // namespace vq
