#pragma once

// The key list file: the `KeyMaps` JSON text with every private key protected for the current
// user. Only the key gateway uses this.

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "key/key.hpp"
#include "platform/data_protection.hpp"
#include "result.hpp"

namespace vq {

inline constexpr const char* kKeyListReadFailed = "カギファイルの読み込みに失敗しました";
inline constexpr const char* kKeyListParseFailed = "カギファイルのパースに失敗しました";

class KeyListFile {
 public:
  KeyListFile(std::filesystem::path path, std::shared_ptr<DataProtection> protection);

  // Fills `key_maps` from the file. An absent file, or a missing folder on its path, reads as an
  // empty store; anything there but a regular file (a pipe, a device) fails unread. So do a file
  // and a folder (with the file or without) that another user owns, or that group or others may
  // write to; root may own the folder. Their failure text adds to the read failure a line that
  // names the refused path and why, and one with the command that puts it right. Never changes
  // the file.
  Result<void, std::string> read(KeyMaps& key_maps);

  // Replaces the file whole (mode 0600, folder created 0700), flushed to the device, so that it
  // always holds one complete store. A symbolic link in its place is replaced, never followed.
  Result<void, std::string> write(const KeyMaps& key_maps);

 private:
  Result<KeyMaps, std::string> protected_copy(const KeyMaps& key_maps);

  std::filesystem::path path_;
  std::shared_ptr<DataProtection> protection_;
  // Each stored key's private key as last read or written, with its protected text. Protecting
  // draws a fresh nonce every time, so an unchanged key keeps its stored form instead of being
  // sealed anew on every save of the whole store. Filed by user id and map key, which are short
  // to hash, unlike the texts themselves.
  struct ProtectedText {
    std::string plain;
    std::string stored;
  };
  using ProtectedTexts =
      std::unordered_map<std::string, std::unordered_map<std::string, ProtectedText>>;
  ProtectedTexts protected_texts_;
};

}  // namespace vq
