#include "shell/plugins/event_plugin.hpp"

#include <algorithm>
#include <cctype>

#include "shell/app.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

Result<std::string, std::string> event_name(const Json& args) {
  if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) {
    return Err{std::string("missing required key event")};
  }
  auto name = args["event"].get<std::string>();
  if (!is_valid_event_name(name)) {
    return Err{"invalid event name \"" + name +
               "\": only letters, digits, '-', '/', ':' and '_' are allowed"};
  }
  return name;
}

Json payload_of(const Json& args) {
  return args.contains("payload") ? args["payload"] : Json();
}

PluginReply answer(Result<void, std::string> sent) {
  if (!sent) {
    return Err{std::move(sent).error()};
  }
  return Json();
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

EventPlugin::EventPlugin() : Plugin("event") {
  static constexpr MemberCommandRow<EventPlugin> kCommands[] = {
      {"listen", RunOn::main_thread, &EventPlugin::listen},
      {"unlisten", RunOn::main_thread, &EventPlugin::unlisten},
      {"emit", RunOn::main_thread, &EventPlugin::emit},
      {"emit_to", RunOn::main_thread, &EventPlugin::emit_to},
  };
  add_commands(*this, kCommands);
}

PluginReply EventPlugin::listen(PluginCall& call) {
  auto name = event_name(call.args);
  if (!name) {
    return Err{std::move(name).error()};
  }
  return Json(next_listener_++);
}

PluginReply EventPlugin::unlisten(PluginCall& call) {
  auto name = event_name(call.args);
  if (!name) {
    return Err{std::move(name).error()};
  }
  if (!call.args.contains("eventId") || !call.args["eventId"].is_number_unsigned()) {
    return Err{std::string("missing required key eventId")};
  }
  return Json();
}

PluginReply EventPlugin::emit(PluginCall& call) {
  auto name = event_name(call.args);
  if (!name) {
    return Err{std::move(name).error()};
  }
  return answer(call.app.emit(*name, payload_of(call.args)));
}

PluginReply EventPlugin::emit_to(PluginCall& call) {
  auto name = event_name(call.args);
  if (!name) {
    return Err{std::move(name).error()};
  }
  // The target is a window label, given plainly or as {"label": …}.
  const Json target = call.args.contains("target") ? call.args["target"] : Json();
  const Json label = target.is_object() && target.contains("label") ? target["label"] : target;
  if (!label.is_string()) {
    return Err{std::string("missing required key target")};
  }
  return answer(call.app.emit_to(label.get<std::string>(), *name, payload_of(call.args)));
}

}  // namespace vq::shell
