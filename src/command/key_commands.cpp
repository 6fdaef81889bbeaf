// Reading and changing the user's keys.

#include <nlohmann/json.hpp>
#include <utility>

#include "adapters/key_adapters.hpp"
#include "command/commands.hpp"
#include "command/key_map_event.hpp"
#include "key/key_json.hpp"

namespace vq::commands {

CommandReply get_key_map(CommandCall& call) {
  auto args = call.args.take(Text{"uid"});
  if (!args) {
    return Err{std::move(args).error()};
  }
  const auto& [uid] = *args;
  const auto key_map = call.container.get_key_map_use_case.key_gateway.get_key_map(uid);
  if (!key_map) {
    return Err{"カギデータの取得に失敗しました。"};
  }
  return write_key_map_json(*key_map);
}

CommandReply update_key(CommandCall& call) {
  auto args = call.args.take(Text{"uid"}, KeyRecord{"key"});
  if (!args) {
    return Err{std::move(args).error()};
  }
  auto& [uid, key] = *args;
  auto& gateway = call.container.update_key_use_case.key_gateway;
  return reply_null(emit_update_key_map(call.window, gateway.update_key(uid, std::move(key))));
}

CommandReply generate_key_address(CommandCall& call) {
  auto args = call.args.take(Text{"uid"}, Text{"keyId"});
  if (!args) {
    return Err{std::move(args).error()};
  }
  const auto& [uid, key_id] = *args;
  const auto key = call.container.generate_key_address_use_case.key_gateway.get_key(uid, key_id);
  if (!key) {
    return Err{"カギの取得に失敗しました。"};
  }
  auto address = key_address_from_key(*key);
  if (!address) {
    return Err{address.error().to_string()};
  }
  return write_key_address_json(KeyAddress::from_address(std::move(*address)));
}

CommandReply init_key(CommandCall& call) {
  auto args = call.args.take(Text{"uid"}, Text{"ownerName"}, OptionalText{"email"});
  if (!args) {
    return Err{std::move(args).error()};
  }
  auto [uid, owner_name, email] = std::move(*args);
  auto id = call.container.init_key_use_case.execute(
      {std::move(uid), std::move(owner_name), std::move(email)});
  // The page reloads its key count after a failed creation too, and a lost event changes
  // nothing in the answer.
  static_cast<void>(send_update_key_map(call.window));
  if (!id) {
    return Err{std::move(id).error()};
  }
  return nlohmann::json(std::move(*id)).dump();
}

CommandReply update_owner(CommandCall& call) {
  auto args = call.args.take(Text{"oldUid"}, Text{"newUid"});
  if (!args) {
    return Err{std::move(args).error()};
  }
  const auto& [old_uid, new_uid] = *args;
  auto& gateway = call.container.update_owner_use_case.key_gateway;
  return reply_null(emit_update_key_map(call.window, gateway.update_owner(old_uid, new_uid)));
}

}  // namespace vq::commands
