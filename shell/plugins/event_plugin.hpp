#pragma once

// Core plugin "event": page listeners and events sent by the page. The listeners' handlers stay
// in the page; the shell hands out their ids, so each subscription passes the grant check.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "shell/plugin.hpp"

namespace vq::shell {

// Letters, digits, '-', '/', ':' and '_', at least one.
bool is_valid_event_name(std::string_view name);

class EventPlugin final : public Plugin {
 public:
  EventPlugin();

 private:
  PluginReply listen(PluginCall& call);
  PluginReply unlisten(PluginCall& call);
  PluginReply emit(PluginCall& call);
  PluginReply emit_to(PluginCall& call);

  std::atomic<std::uint64_t> next_listener_{1};
};

}  // namespace vq::shell
