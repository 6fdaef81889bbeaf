#pragma once

// What travels over the bridge between the page and the shell.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "result.hpp"

namespace vq::shell {

// One call of the page: {cmd, args, token}. The token is known only to the script that the shell
// puts into the top frame, so a call that carries it comes from the main frame.
struct BridgeMessage {
  std::string cmd;
  nlohmann::json args;
  std::string token;
};

// Deepest nesting of arrays and objects that a call may have, its own envelope included. Copying
// and writing JSON recurse once per level, so a payload a few thousand levels deep would overflow
// the main thread's stack; the page's own calls nest a handful of levels.
inline constexpr std::size_t kMaxCallDepth = 128;

// Refuses a call nested deeper than kMaxCallDepth before it is parsed.
Result<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text);

// The reply envelopes that the page's script unwraps: the value resolves the call, the error
// text rejects it as a plain string.
std::string ok_envelope(std::string_view value_json);
std::string error_envelope(std::string_view text);

// JSON text that never fails to be written: bytes that are not UTF-8 become U+FFFD.
std::string json_text(const nlohmann::json& value);

}  // namespace vq::shell
