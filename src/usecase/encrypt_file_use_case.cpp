#include "usecase/encrypt_file_use_case.hpp"

#include <utility>

#include "adapters/key_adapters.hpp"

namespace vq {

Result<void, std::string> EncryptFileUseCase::execute(EncryptFileInput input) const {
  auto plain = item_gateway_.get_item(input.target_path);
  if (!plain) {
    return Err{"ファイルが見つかりませんでした。"};
  }
  // The content moves into the lock and comes back as the locked data in the same allocation.
  auto locked = encrypt_with_key_address(std::move(*plain), input.key_address);
  if (!locked) {
    return Err{"ファイルの施錠に失敗しました。"};
  }
  if (!item_gateway_.create_locked_item(input.encrypted_file_path, *locked)) {
    return Err{"施錠済みファイルの保存に失敗しました。"};
  }
  return {};
}

}  // namespace vq
