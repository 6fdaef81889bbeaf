#include "command/command_args.hpp"

#include "key/found_value.hpp"
#include "key/key_json.hpp"

namespace vq {
namespace {

constexpr std::string_view kExpectedText = "a string";

}  // namespace

const nlohmann::json* CommandArgs::member(std::string_view key) const {
  if (!args_.is_object()) {
    return nullptr;
  }
  const auto found = args_.find(key);
  return found == args_.end() ? nullptr : &*found;
}

std::string CommandArgs::rejection(std::string_view key, std::string_view reason) const {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command_).append("`: ").append(reason);
  return text;
}

Result<std::string, std::string> CommandArgs::take_one(Text kind) const {
  const nlohmann::json* value = member(kind.key);
  if (value == nullptr) {
    return Err{rejection(kind.key, "missing field")};
  }
  if (const auto* text = value->get_ptr<const nlohmann::json::string_t*>()) {
    return *text;
  }
  return Err{rejection(kind.key, invalid_type(found_value_of(*value), kExpectedText))};
}

Result<std::optional<std::string>, std::string> CommandArgs::take_one(OptionalText kind) const {
  const nlohmann::json* value = member(kind.key);
  if (value == nullptr || value->is_null()) {
    return std::optional<std::string>();
  }
  if (const auto* text = value->get_ptr<const nlohmann::json::string_t*>()) {
    return std::optional<std::string>(*text);
  }
  return Err{rejection(kind.key, invalid_type(found_value_of(*value), kExpectedText))};
}

Result<Key, std::string> CommandArgs::take_one(KeyRecord kind) const {
  const nlohmann::json* value = member(kind.key);
  if (value == nullptr) {
    return Err{rejection(kind.key, "missing field")};
  }
  auto key = read_key_from_value(*value);
  if (!key) {
    return Err{rejection(kind.key, key.error())};
  }
  return std::move(*key);
}

}  // namespace vq
