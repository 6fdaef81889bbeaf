#pragma once

#include <filesystem>
#include <string>

#include "gateway/item_gateway.hpp"
#include "gateway/key_gateway.hpp"
#include "result.hpp"
#include "streaming.hpp"

namespace vq {

struct DecryptFileInput {
  std::string uid;
  std::filesystem::path target_path;
  std::filesystem::path decrypted_file_path;
};

// Unlocks one locked file with the keys that the device holds for a user. The content passes
// through one small buffer into a private temporary file beside the plain file, which takes
// the plain file's place only once the tag shows that the key opened the data.
class DecryptFileUseCase {
 public:
  DecryptFileUseCase(KeyGateway key_gateway, ItemGateway item_gateway)
      : key_gateway_(std::move(key_gateway)), item_gateway_(item_gateway) {}

  // Fails with "カギリストの取得に失敗しました。" (no key map for the user),
  // "施錠済みファイルが開けませんでした。" (the locked file cannot be read) or
  // "failed to unlock item." (no key both opened the data and had the plain file written). A
  // failure leaves the file system as it was.
  Result<void, std::string> execute(DecryptFileInput input) const;

 private:
  // Whether `key` opened the data and the plain file was written.
  bool try_key(const FileReader& locked, const Key& key, const std::filesystem::path& output) const;
  bool write_opened(const FileReader& locked, crypto::OpeningStream& opening,
                    const std::filesystem::path& output) const;

  KeyGateway key_gateway_;
  ItemGateway item_gateway_;
};

}  // namespace vq
