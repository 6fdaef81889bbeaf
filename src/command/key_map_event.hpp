#pragma once

// The page reloads its key count when it hears "update-key-map"; the back end sends it after every
// change to a user's keys.

#include <string>

#include "command/shell_services.hpp"
#include "result.hpp"

namespace vq {

inline constexpr const char* kUpdateKeyMapEvent = "update-key-map";

// Sends "update-key-map" (the payload is an empty text) to every view.
Result<void, std::string> send_update_key_map(EventSink& window);

// Passes a failed key-store change through untouched. After a successful one it sends
// "update-key-map" and fails with "error to emit event" when that cannot be sent; the change
// itself stays.
Result<void, std::string> emit_update_key_map(EventSink& window, Result<void, std::string> change);

}  // namespace vq
