// Restoring keys from a recovery file.

#include <fcntl.h>

#include <filesystem>
#include <istream>
#include <utility>

#include "command/commands.hpp"
#include "command/key_map_event.hpp"
#include "key/key_json.hpp"
#include "regular_file.hpp"
#include "util/fd_input_buffer.hpp"

namespace vq::commands {
namespace {

// The key map in a recovery file, parsed while it is read. Only a regular file is one: a folder,
// a pipe or a device is refused unread.
Result<KeyMap, std::string> read_recovery_file(const std::filesystem::path& path) {
  const auto fd = open_regular_file(path, O_RDONLY);
  if (!fd) {
    return Err{"file open failed"};
  }
  FdInputBuffer buffer(fd->get());
  std::istream in(&buffer);
  auto key_map = read_key_map_from_reader(in);
  if (!key_map || buffer.read_failed()) {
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
