// Restoring keys from a recovery file.

#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "command/commands.hpp"
#include "key/key_json.hpp"
#include "usecase/key_map_event.hpp"

namespace vq::commands {
namespace {

// The key map in a recovery file, parsed while it is read.
Result<KeyMap, std::string> read_recovery_file(const std::filesystem::path& path) {
  std::error_code ignored;
  // A folder opens for reading here, but it is no file to restore from.
  if (std::filesystem::is_directory(path, ignored)) {
    return Err{"file open failed"};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    return Err{"file open failed"};
  }
  auto key_map = read_key_map_from_reader(in);
  if (!key_map) {
    return Err{"load key map failed"};
  }
  return std::move(*key_map);
}

}  // namespace

CommandReply import_key_map(CommandCall& call) {
  auto args = call.args.take(Text{"uid"}, Text{"targetPath"});
  if (!args) {
    return Err{std::move(args).error()};
  }
  const auto& [uid, target_path] = *args;
  auto key_map = read_recovery_file(target_path);
  if (!key_map) {
    return Err{std::move(key_map).error()};
  }
  auto& gateway = call.container.import_key_map_use_case.key_gateway;
  return reply_null(
      emit_update_key_map(call.window, gateway.import_key_map(uid, std::move(*key_map))));
}

}  // namespace vq::commands
