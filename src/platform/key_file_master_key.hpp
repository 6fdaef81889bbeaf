#pragma once

// The fallback home of the master key when no Secret Service answers: a file of 32 random bytes
// that only its owner may read or write, in a folder only its owner may enter.

#include <filesystem>
#include <string>

#include "platform/master_key.hpp"
#include "result.hpp"

namespace vq {

// Fails when the file is missing, and refuses a file that is not a regular file, belongs to
// another user, is open to group or others, or does not hold exactly one key.
Result<MasterKey, std::string> read_master_key_file(const std::filesystem::path& path);

// As read_master_key_file, except that a missing file is created with a new random key. When
// several processes race to create it, all of them end up with the key of the one that won.
Result<MasterKey, std::string> read_or_create_master_key_file(const std::filesystem::path& path);

}  // namespace vq
