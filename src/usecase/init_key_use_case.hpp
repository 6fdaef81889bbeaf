#pragma once

#include <optional>
#include <string>

#include "gateway/key_gateway.hpp"
#include "result.hpp"

namespace vq {

struct InitKeyInput {
  std::string uid;
  std::string owner_name;
  std::optional<std::string> email;
};

// Creates a new key pair for a user and stores it.
class InitKeyUseCase {
 public:
  explicit InitKeyUseCase(KeyGateway key_gateway) : key_gateway_(std::move(key_gateway)) {}

  // The new key's id. Fails with "failed to generate new key" (the store is untouched) or
  // "カギデータの初期化に失敗しました。" (the key could not be stored).
  Result<std::string, std::string> execute(InitKeyInput input);

 private:
  KeyGateway key_gateway_;
};

}  // namespace vq
