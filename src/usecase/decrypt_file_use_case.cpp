#include "usecase/decrypt_file_use_case.hpp"

#include <utility>

#include "adapters/key_adapters.hpp"

namespace vq {

DecryptFileUseCase::Attempt DecryptFileUseCase::try_key(crypto::Bytes& locked, const Key& key,
                                                        const std::filesystem::path& output) const {
  // A key that does not open the data leaves the buffer as it was, ready for the next one.
  const auto plain = decrypt_with_key(locked, key);
  if (!plain) {
    return Attempt::not_opened;
  }
  return item_gateway_.create_item(output, *plain) ? Attempt::written : Attempt::not_written;
}

Result<void, std::string> DecryptFileUseCase::execute(DecryptFileInput input) const {
  // A copy, so that the store's lock is not held while the keys are tried.
  const auto key_map = key_gateway_.get_key_map(input.uid);
  if (!key_map) {
    return Err{"カギリストの取得に失敗しました。"};
  }
  auto locked = item_gateway_.get_locked_item(input.target_path);
  if (!locked) {
    return Err{"施錠済みファイルが開けませんでした。"};
  }
  for (const auto& [id, key] : *key_map) {
    const Attempt attempt = try_key(*locked, key, input.decrypted_file_path);
    if (attempt == Attempt::written) {
      return {};
    }
    if (attempt == Attempt::not_written) {
      // The key opened the data in place, so the buffer lost the locked bytes. This is rare (the
      // plain file could not be written), so the locked file is read again for the remaining
      // keys rather than kept twice in memory on every unlocking.
      locked = item_gateway_.get_locked_item(input.target_path);
      if (!locked) {
        break;
      }
    }
  }
  return Err{"failed to unlock item."};
}

}  // namespace vq
