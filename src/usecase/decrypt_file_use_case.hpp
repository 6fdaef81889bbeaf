#pragma once

#include <filesystem>
#include <string>

#include "gateway/item_gateway.hpp"
#include "gateway/key_gateway.hpp"
#include "result.hpp"

namespace vq {

struct DecryptFileInput {
  std::string uid;
  std::filesystem::path target_path;
  std::filesystem::path decrypted_file_path;
};

// Unlocks one locked file with the keys that the device holds for a user.
class DecryptFileUseCase {
 public:
  DecryptFileUseCase(KeyGateway key_gateway, ItemGateway item_gateway)
      : key_gateway_(std::move(key_gateway)), item_gateway_(item_gateway) {}

  // Fails with "カギリストの取得に失敗しました。" (no key map for the user),
  // "施錠済みファイルが開けませんでした。" (the locked file cannot be read) or
  // "failed to unlock item." (no key both opened the data and had the plain file written).
  Result<void, std::string> execute(DecryptFileInput input) const;

 private:
  enum class Attempt { not_opened, written, not_written };

  // Unlocks with `key` and writes the plain file; the plain bytes are gone when it returns.
  Attempt try_key(crypto::Bytes& locked, const Key& key, const std::filesystem::path& output) const;

  KeyGateway key_gateway_;
  ItemGateway item_gateway_;
};

}  // namespace vq
