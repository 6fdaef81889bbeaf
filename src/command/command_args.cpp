#include "command/command_args.hpp"

#include "key/found_value.hpp"
#include "key/key_json.hpp"

namespace vq {
namespace {

// The commands' words for why an argument cannot be taken; a null where a value is required is a
// value of the wrong type.
std::string why_not_taken(const json_args::ArgError& error) {
  if (error.fault == json_args::Fault::missing) {
    return "missing field";
  }
  return invalid_type(found_value_of(*error.found), error.expected);
}

}  // namespace

std::string CommandArgs::rejection(std::string_view key, std::string_view reason) const {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command_).append("`: ").append(reason);
  return text;
}

template <class T>
Result<T, std::string> CommandArgs::worded(std::string_view key, json_args::Taken<T> taken) const {
  if (!taken) {
    return Err{rejection(key, why_not_taken(taken.error()))};
  }
  return std::move(*taken);
}

Result<std::string, std::string> CommandArgs::take_one(Text kind) const {
  return worded(kind.key, json_args::text(args_, kind.key));
}

Result<std::optional<std::string>, std::string> CommandArgs::take_one(OptionalText kind) const {
  return worded(kind.key, json_args::optional_text(args_, kind.key));
}

Result<Key, std::string> CommandArgs::take_one(KeyRecord kind) const {
  const nlohmann::json* value = json_args::member(args_, kind.key);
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
