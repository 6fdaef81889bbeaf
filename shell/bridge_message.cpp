#include "shell/bridge_message.hpp"

#include <new>
#include <stdexcept>

namespace vq::shell {

using Json = nlohmann::json;

namespace {

constexpr std::string_view kOkHead = R"({"ok":true,"value":)";
constexpr std::string_view kOkTail = "}";

// Counts brackets outside strings, so it runs on text that is not parsed yet; text that is not
// JSON fails the parse afterwards anyway.
bool nests_deeper_than(std::string_view json_text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : json_text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) {
        return true;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text) {
  if (nests_deeper_than(json_text, kMaxCallDepth)) {
    return Err{"malformed call: nested deeper than " + std::to_string(kMaxCallDepth) + " levels"};
  }
  Json message = Json::parse(json_text, nullptr, false);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    return Err{std::string("malformed call: it names no command")};
  }
  BridgeMessage parsed;
  parsed.cmd = message["cmd"].get<std::string>();
  parsed.args = message.contains("args") ? std::move(message["args"]) : Json::object();
  if (message.contains("token") && message["token"].is_string()) {
    parsed.token = message["token"].get<std::string>();
  }
  return parsed;
}

std::string ok_envelope(std::string_view value_json) {
  return ok_envelope(value_json.size(), [&](std::string& out) { out += value_json; });
}

std::size_t ok_envelope_length(std::size_t value_length) {
  return kOkHead.size() + value_length + kOkTail.size();
}

std::string ok_envelope(std::size_t value_length,
                        const std::function<void(std::string&)>& write_value) {
  std::string envelope;
  // One allocation: the closing brace would otherwise copy a large answer once more.
  envelope.reserve(ok_envelope_length(value_length));
  envelope += kOkHead;
  write_value(envelope);
  if (envelope.size() != kOkHead.size() + value_length) {
    throw std::logic_error("the answer's text is not as long as it was counted");
  }
  envelope += kOkTail;
  return envelope;
}

std::string error_envelope(std::string_view text) {
  return json_text(Json{{"ok", false}, {"error", std::string(text)}});
}

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string answerable(std::string envelope, std::string_view command, std::size_t max_bytes) {
  if (envelope.size() > max_bytes) {
    return error_envelope(too_large_failure(command, envelope.size(), max_bytes));
  }
  return envelope;
}

std::string too_large_failure(std::string_view command, std::size_t envelope_length,
                              std::size_t max_bytes) {
  return std::string(command) + ": the answer is too large for the page (" +
         mebibytes(envelope_length) + ", at most " + mebibytes(max_bytes) + ")";
}

std::string mebibytes(std::size_t bytes) {
  constexpr std::size_t kMebibyte = 1 << 20;
  return std::to_string(bytes / kMebibyte + (bytes % kMebibyte != 0 ? 1 : 0)) + " MiB";
}

std::string thrown_failure(std::string_view command) {
  const std::string failed = std::string(command) + " failed: ";
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return failed + "out of memory";
  } catch (const std::exception& error) {
    return failed + error.what();
  } catch (...) {
    return failed + "an unknown error";
  }
}

}  // namespace vq::shell
