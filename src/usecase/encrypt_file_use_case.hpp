#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "gateway/item_gateway.hpp"
#include "key/key.hpp"
#include "result.hpp"

namespace vq {

struct EncryptFileInput {
  KeyAddress key_address;  // the recipient; only its public key is used
  std::filesystem::path target_path;
  std::filesystem::path encrypted_file_path;
};

// Locks one plain file for one recipient. The content passes through one small buffer, so a
// file of any size takes the same memory; the locked file appears only once it is complete.
class EncryptFileUseCase {
 public:
  // A raised `stop` ends a running locking at its next chunk.
  explicit EncryptFileUseCase(ItemGateway item_gateway, std::stop_token stop = {})
      : item_gateway_(item_gateway), stop_(std::move(stop)) {}

  // Fails with "ファイルが見つかりませんでした。" (the plain file cannot be opened or read to its
  // end, whatever else fails), "ファイルの施錠に失敗しました。" (locking failed, or a stop was
  // requested) or "施錠済みファイルの保存に失敗しました。" (the locked file cannot be written). A
  // failure leaves the file system as it was.
  Result<void, std::string> execute(EncryptFileInput input) const;

 private:
  ItemGateway item_gateway_;
  std::stop_token stop_;
};

}  // namespace vq
