#include "command/invoke_handler.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "command/commands.hpp"

namespace vq {
namespace {

using CommandBody = CommandReply (*)(CommandCall&);

constexpr std::array<std::pair<std::string_view, CommandBody>, 10> kCommands{{
    {"encrypt_file", commands::encrypt_file},
    {"decrypt_file", commands::decrypt_file},
    {"get_key_map", commands::get_key_map},
    {"update_key", commands::update_key},
    {"generate_key_address", commands::generate_key_address},
    {"init_key", commands::init_key},
    {"update_owner", commands::update_owner},
    {"import_key_map", commands::import_key_map},
    {"show_in_file_manager", commands::show_in_file_manager},
    {"is_from_microsoft_store", commands::is_from_microsoft_store},
}};

}  // namespace

std::optional<CommandReply> invoke_handler(const InvokeRequest& request, DiContainer& container,
                                           EventSink& window, FileRevealer& revealer) {
  for (const auto& [name, body] : kCommands) {
    if (name == request.command) {
      CommandCall call{CommandArgs(name, request.args), container, window, revealer};
      return body(call);
    }
  }
  return std::nullopt;
}

}  // namespace vq
