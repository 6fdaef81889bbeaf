// Locking and unlocking files.

#include <optional>
#include <utility>

#include "command/commands.hpp"

namespace vq::commands {

CommandReply encrypt_file(CommandCall& call) {
  auto args =
      call.args.take(Text{"publicKeyString"}, Text{"targetPath"}, Text{"encryptedFilePath"});
  if (!args) {
    return Err{std::move(args).error()};
  }
  auto [public_key, target_path, encrypted_file_path] = std::move(*args);
  // The page hands over a bare public key; nothing else of an address is needed to lock.
  KeyAddress address{
      .key_id = "",
      .public_key = std::move(public_key),
      .owner_name = "",
      .email = std::nullopt,
      .display_name = "",
      .expires_at = std::nullopt,
      .description = "",
  };
  return reply_null(call.container.encrypt_file_use_case.execute(
      {std::move(address), std::move(target_path), std::move(encrypted_file_path)}));
}

CommandReply decrypt_file(CommandCall& call) {
  auto args = call.args.take(Text{"uid"}, Text{"targetPath"}, Text{"decryptedFilePath"});
  if (!args) {
    return Err{std::move(args).error()};
  }
  auto [uid, target_path, decrypted_file_path] = std::move(*args);
  return reply_null(call.container.decrypt_file_use_case.execute(
      {std::move(uid), std::move(target_path), std::move(decrypted_file_path)}));
}

}  // namespace vq::commands
