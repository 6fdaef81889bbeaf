#pragma once

// The bodies of the program's commands. Each takes its arguments, runs and answers.

#include "command/command_args.hpp"
#include "command/command_reply.hpp"
#include "command/shell_services.hpp"
#include "container/di_container.hpp"

namespace vq {

struct CommandCall {
  CommandArgs args;
  DiContainer& container;
  EventSink& window;
  FileRevealer& revealer;
};

namespace commands {

CommandReply encrypt_file(CommandCall& call);
CommandReply decrypt_file(CommandCall& call);
CommandReply get_key_map(CommandCall& call);
CommandReply update_key(CommandCall& call);
CommandReply generate_key_address(CommandCall& call);
CommandReply init_key(CommandCall& call);
CommandReply update_owner(CommandCall& call);
CommandReply import_key_map(CommandCall& call);
CommandReply show_in_file_manager(CommandCall& call);
CommandReply is_from_microsoft_store(CommandCall& call);

}  // namespace commands

}  // namespace vq
