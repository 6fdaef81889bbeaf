// Commands about the system around the program rather than the user's keys.

#include <utility>

#include "command/commands.hpp"
#include "platform/store_check.hpp"

namespace vq::commands {

CommandReply show_in_file_manager(CommandCall& call) {
  auto args = call.args.take(Text{"targetPath"});
  if (!args) {
    return Err{std::move(args).error()};
  }
  const auto& [target_path] = *args;
  return reply_null(call.revealer.reveal(target_path));
}

CommandReply is_from_microsoft_store(CommandCall&) {
  return std::string(vq::is_from_microsoft_store() ? "true" : "false");
}

}  // namespace vq::commands
