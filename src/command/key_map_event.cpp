#include "command/key_map_event.hpp"

namespace vq {

Result<void, std::string> send_update_key_map(EventSink& window) {
  return window.emit(kUpdateKeyMapEvent, "");
}

Result<void, std::string> emit_update_key_map(EventSink& window, Result<void, std::string> change) {
  if (!change) {
    return change;
  }
  if (!send_update_key_map(window)) {
    return Err{"error to emit event"};
  }
  return {};
}

}  // namespace vq
