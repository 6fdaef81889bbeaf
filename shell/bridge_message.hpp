#pragma once

// What travels over the bridge between the page and the shell.

#include <cstddef>
#include <functional>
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

// The longest reply envelope that the page is sent, in bytes of its JSON text (the default of
// AppOptions::max_answer_bytes). WebKit takes no text of 2^31 bytes or more (String::fromUTF8
// asserts: the program ends with SIGABRT), and below that each process copies an answer several
// times on its way into the page: on an 8-core virtual machine, 64 MiB held the window's main loop
// for up to 1 s and added about 350 MB to each process, 512 MiB took a minute and 2.8 GB. The
// page's own files are a few kilobytes.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{128} << 20;

// The reply envelopes that the page's script unwraps: the value resolves the call, the error
// text rejects it as a plain string.
std::string ok_envelope(std::string_view value_json);
std::string error_envelope(std::string_view text);

// The length of ok_envelope's text around a value's JSON text of `value_length` bytes.
std::size_t ok_envelope_length(std::size_t value_length);
// The same envelope around the `value_length` bytes that `write_value` appends, written once,
// into the envelope. Throws std::logic_error when `write_value` appends another length.
std::string ok_envelope(std::size_t value_length,
                        const std::function<void(std::string&)>& write_value);

// JSON text that never fails to be written: bytes that are not UTF-8 become U+FFFD.
std::string json_text(const nlohmann::json& value);

// The envelope, or, when it is longer than `max_bytes`, the failure of `command` that says so.
std::string answerable(std::string envelope, std::string_view command, std::size_t max_bytes);
// That failure's text, for an envelope of `envelope_length` bytes.
std::string too_large_failure(std::string_view command, std::size_t envelope_length,
                              std::size_t max_bytes);

// A size for people: whole mebibytes, rounded up ("3 MiB").
std::string mebibytes(std::size_t bytes);

// The failure of `command` for the exception being handled; only inside a catch block.
std::string thrown_failure(std::string_view command);

}  // namespace vq::shell
