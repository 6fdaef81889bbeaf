#pragma once

// The key list file: the `KeyMaps` JSON text with every private key protected for the current
// user. Only the key gateway uses this.

#include <filesystem>
#include <string>

#include "key/key.hpp"
#include "platform/data_protection.hpp"
#include "result.hpp"

namespace vq {

inline constexpr const char* kKeyListReadFailed = "カギファイルの読み込みに失敗しました";
inline constexpr const char* kKeyListParseFailed = "カギファイルのパースに失敗しました";

// An absent file, or a missing folder on its path, reads as an empty store. Never changes the file.
Result<KeyMaps, std::string> read_key_list_file(const std::filesystem::path& path,
                                                DataProtection& protection);

// Replaces the file whole (mode 0600, folder created 0700), flushed to the device, so that it
// always holds one complete store.
Result<void, std::string> write_key_list_file(const std::filesystem::path& path,
                                              const KeyMaps& key_maps, DataProtection& protection);

}  // namespace vq
