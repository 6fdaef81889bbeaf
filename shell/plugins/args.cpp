#include "shell/plugins/args.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) {
    return nullptr;
  }
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string missing(const char* key) {
  return std::string("missing required key ") + key;
}

// JSON from the page reads non-negative numbers as unsigned; values built in C++ may be signed.
bool is_natural(const Json& value) {
  return value.is_number_unsigned() ||
         (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

std::string mistyped(const char* key, const char* wanted) {
  return std::string("invalid type for key ") + key + ": expected " + wanted;
}

}  // namespace

Result<std::string, std::string> text_arg(const Json& args, const char* key) {
  const Json* value = member(args, key);
  if (value == nullptr) {
    return Err{missing(key)};
  }
  if (!value->is_string()) {
    return Err{mistyped(key, "a string")};
  }
  return value->get<std::string>();
}

Result<std::optional<std::string>, std::string> optional_text_arg(const Json& args,
                                                                  const char* key) {
  if (member(args, key) == nullptr) {
    return std::optional<std::string>();
  }
  auto text = text_arg(args, key);
  if (!text) {
    return Err{std::move(text).error()};
  }
  return std::optional<std::string>(std::move(*text));
}

Result<std::vector<std::string>, std::string> texts_arg(const Json& args, const char* key) {
  const Json* value = member(args, key);
  if (value == nullptr) {
    return Err{missing(key)};
  }
  if (!value->is_array()) {
    return Err{mistyped(key, "a list of strings")};
  }
  std::vector<std::string> texts;
  for (const auto& item : *value) {
    if (!item.is_string()) {
      return Err{mistyped(key, "a list of strings")};
    }
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

Result<std::uint64_t, std::string> unsigned_arg(const Json& args, const char* key) {
  const Json* value = member(args, key);
  if (value == nullptr) {
    return Err{missing(key)};
  }
  if (!is_natural(*value)) {
    return Err{mistyped(key, "an unsigned integer")};
  }
  return value->get<std::uint64_t>();
}

Result<bool, std::string> flag(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr) {
    return false;
  }
  if (!value->is_boolean()) {
    return Err{mistyped(key, "a boolean")};
  }
  return value->get<bool>();
}

Result<Json, std::string> options_arg(const Json& args, const char* key) {
  const Json* value = member(args, key);
  if (value == nullptr) {
    return Json::object();
  }
  if (!value->is_object()) {
    return Err{mistyped(key, "an object")};
  }
  return *value;
}

Result<std::vector<std::uint8_t>, std::string> bytes_arg(const Json& args, const char* key) {
  const Json* value = member(args, key);
  if (value == nullptr) {
    return Err{missing(key)};
  }
  if (!value->is_array()) {
    return Err{mistyped(key, "a list of bytes")};
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value->size());
  for (const auto& item : *value) {
    if (!is_natural(item) || item.get<std::uint64_t>() > 255) {
      return Err{mistyped(key, "a list of bytes")};
    }
    bytes.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
  }
  return bytes;
}

}  // namespace vq::shell
