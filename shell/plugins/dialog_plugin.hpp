#pragma once

// Plugin "dialog": file choosers and message boxes, modal to the calling window. A call is
// answered when the user closes its dialog. Every path the user picks joins the file-system
// plugin's run-time scope, so the page may then read or write exactly that path.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "shell/plugin.hpp"
#include "shell/plugins/dialog_requests.hpp"

namespace vq::shell {

class DialogPlugin final : public Plugin {
 public:
  DialogPlugin();
  ~DialogPlugin() override;

  // One shown dialog and the call waiting for it.
  class Shown;

 private:
  void open(PluginCall& call, Respond respond);
  void save(PluginCall& call, Respond respond);
  void message(PluginCall& call, Respond respond);
  void confirm(PluginCall& call, Respond respond);
  void ask(PluginCall& call, Respond respond);
  void show_message(PluginCall& call, Respond respond, MessageButtons buttons);

  void show(Respond& respond, const std::function<std::unique_ptr<Shown>(Respond)>& make);
  void forget(std::uint64_t id);

  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::unique_ptr<Shown>> shown_;  // main thread only
};

}  // namespace vq::shell
