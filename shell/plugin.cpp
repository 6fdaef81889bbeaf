#include "shell/plugin.hpp"

namespace vq::shell {

const PluginCommand* Plugin::command(std::string_view name) const {
  const auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : &found->second;
}

void Plugin::add_command(std::string name, RunOn run_on,
                         std::function<PluginReply(PluginCall&)> run) {
  commands_.insert_or_assign(std::move(name), PluginCommand{run_on, std::move(run), {}, {}});
}

void Plugin::add_deferred_command(std::string name,
                                  std::function<void(PluginCall&, Respond)> start) {
  commands_.insert_or_assign(std::move(name),
                             PluginCommand{RunOn::main_thread, {}, std::move(start), {}});
}

void Plugin::add_text_command(std::string name, RunOn run_on,
                              std::function<PluginTextReply(PluginCall&)> write) {
  commands_.insert_or_assign(std::move(name), PluginCommand{run_on, {}, {}, std::move(write)});
}

void Plugin::add_commands(std::span<const CommandRow> rows) {
  for (const auto& row : rows) {
    add_command(std::string(row.name), row.run_on, row.run);
  }
}

}  // namespace vq::shell
