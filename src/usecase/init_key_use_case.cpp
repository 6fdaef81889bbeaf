#include "usecase/init_key_use_case.hpp"

#include <utility>

namespace vq {

Result<std::string, std::string> InitKeyUseCase::execute(InitKeyInput input) {
  auto key = Key::generate(std::move(input.owner_name), std::move(input.email));
  if (!key) {
    return Err{"failed to generate new key"};
  }
  std::string id = key->id;
  if (!key_gateway_.add_key(input.uid, std::move(*key))) {
    return Err{"カギデータの初期化に失敗しました。"};
  }
  return id;
}

}  // namespace vq
