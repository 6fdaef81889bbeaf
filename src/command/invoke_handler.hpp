#pragma once

// The command dispatch: the only road from the page into the back end's own logic.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "command/command_reply.hpp"
#include "command/shell_services.hpp"
#include "container/di_container.hpp"

namespace vq {

struct InvokeRequest {
  std::string command;
  nlohmann::json args;  // one object; its members are the command's camelCase argument names
};

// Runs the command that `request` names and answers it, or returns nothing when the name is none
// of the program's commands (the shell then rejects the call itself). `window` receives the
// events that a command sends; `revealer` shows files in the file manager.
std::optional<CommandReply> invoke_handler(const InvokeRequest& request, DiContainer& container,
                                           EventSink& window, FileRevealer& revealer);

}  // namespace vq
