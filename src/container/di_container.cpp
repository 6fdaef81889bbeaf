#include "container/di_container.hpp"

#include <utility>

#include "platform/config_dir.hpp"

namespace vq {

Result<DiContainer, std::string> DiContainer::create(std::shared_ptr<DataProtection> protection) {
  auto path = key_list_path();
  if (!path) {
    return Err{std::string(kNoConfigFolder)};
  }
  return create_at(std::move(*path), std::move(protection));
}

Result<DiContainer, std::string> DiContainer::create_at(
    std::filesystem::path key_list_path, std::shared_ptr<DataProtection> protection) {
  auto loaded = KeyGateway::load(std::move(key_list_path), std::move(protection));
  if (!loaded) {
    return Err{std::move(loaded).error()};
  }
  const KeyGateway& gateway = *loaded;
  const ItemGateway item_gateway;
  const std::stop_source stop;
  return DiContainer{
      .generate_key_address_use_case = {gateway},
      .get_key_map_use_case = {gateway},
      .import_key_map_use_case = {gateway},
      .init_key_use_case = InitKeyUseCase(gateway),
      .decrypt_file_use_case = DecryptFileUseCase(gateway, item_gateway, stop.get_token()),
      .update_key_use_case = {gateway},
      .update_owner_use_case = {gateway},
      .encrypt_file_use_case = EncryptFileUseCase(item_gateway, stop.get_token()),
      .stop_source = stop,
  };
}

}  // namespace vq
