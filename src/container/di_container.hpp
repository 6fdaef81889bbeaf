#pragma once

// The back end's application-wide state: one member per use case. The seven that touch keys
// hold copies of one KeyGateway, so they all see and change the same key store; the two that
// work on files share one stop request.

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

#include "platform/data_protection.hpp"
#include "result.hpp"
#include "usecase/decrypt_file_use_case.hpp"
#include "usecase/encrypt_file_use_case.hpp"
#include "usecase/init_key_use_case.hpp"
#include "usecase/key_gateway_use_cases.hpp"

namespace vq {

struct DiContainer {
  GenerateKeyAddressUseCase generate_key_address_use_case;
  GetKeyMapUseCase get_key_map_use_case;
  ImportKeyMapUseCase import_key_map_use_case;
  InitKeyUseCase init_key_use_case;
  DecryptFileUseCase decrypt_file_use_case;
  UpdateKeyUseCase update_key_use_case;
  UpdateOwnerUseCase update_owner_use_case;
  EncryptFileUseCase encrypt_file_use_case;
  std::stop_source stop_source;

  // Ends the program's work on files once nobody waits for it (the window has gone): a lock or
  // unlock that runs fails at its next chunk or key trial and leaves no output behind, and every
  // later one fails at once. Safe to call from any thread, more than once.
  void request_stop() { stop_source.request_stop(); }

  // Loads the key store from the user's key list file. Fails when there is no configuration
  // folder, or with the gateway's text when the file cannot be read or parsed.
  static Result<DiContainer, std::string> create(std::shared_ptr<DataProtection> protection);

  // The same with the key list file at `key_list_path`.
  static Result<DiContainer, std::string> create_at(std::filesystem::path key_list_path,
                                                    std::shared_ptr<DataProtection> protection);
};

}  // namespace vq
