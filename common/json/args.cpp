#include "json/args.hpp"

namespace vq::json_args {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kText = "a string";
constexpr std::string_view kTexts = "a list of strings";
constexpr std::string_view kNatural = "an unsigned integer";
constexpr std::string_view kFlag = "a boolean";
constexpr std::string_view kObject = "an object";
constexpr std::string_view kBytes = "a list of bytes";

// JSON from the page reads non-negative numbers as unsigned; values built in C++ may be signed.
bool is_natural(const Json& value) {
  return value.is_number_unsigned() ||
         (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// The member that a required argument names, or why there is none to read.
Taken<const Json*> required(const Json& args, std::string_view key, std::string_view expected) {
  const Json* value = member(args, key);
  if (value == nullptr) {
    return Err{ArgError{Fault::missing, expected, nullptr}};
  }
  if (value->is_null()) {
    return Err{ArgError{Fault::null, expected, value}};
  }
  return value;
}

ArgError wrong_type(std::string_view expected, const Json& found) {
  return ArgError{Fault::wrong_type, expected, &found};
}

bool holds_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

std::optional<std::string> nul_character_in(const Json& value, const std::string& where) {
  if (const auto* text = value.get_ptr<const Json::string_t*>()) {
    return holds_nul(*text) ? std::optional(where) : std::nullopt;
  }
  if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      if (holds_nul(name)) {
        return where;  // the object itself: its member's name would carry the NUL on
      }
      if (auto found = nul_character_in(member, where.empty() ? name : where + "." + name)) {
        return found;
      }
    }
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto found = nul_character_in(value[i], where + "[" + std::to_string(i) + "]")) {
        return found;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> nul_character_at(const Json& value) {
  return nul_character_in(value, "");
}

const Json* member(const Json& args, std::string_view key) {
  if (!args.is_object()) {
    return nullptr;
  }
  const auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

Taken<std::string> text(const Json& args, std::string_view key) {
  auto value = required(args, key, kText);
  if (!value) {
    return Err{value.error()};
  }
  if (const auto* string = (*value)->get_ptr<const Json::string_t*>()) {
    return *string;
  }
  return Err{wrong_type(kText, **value)};
}

Taken<std::optional<std::string>> optional_text(const Json& args, std::string_view key) {
  const Json* value = member(args, key);
  if (value == nullptr || value->is_null()) {
    return std::optional<std::string>();
  }
  if (const auto* string = value->get_ptr<const Json::string_t*>()) {
    return std::optional<std::string>(*string);
  }
  return Err{wrong_type(kText, *value)};
}

Taken<std::vector<std::string>> texts(const Json& args, std::string_view key) {
  auto value = required(args, key, kTexts);
  if (!value) {
    return Err{value.error()};
  }
  if (!(*value)->is_array()) {
    return Err{wrong_type(kTexts, **value)};
  }
  std::vector<std::string> list;
  for (const auto& item : **value) {
    if (!item.is_string()) {
      return Err{wrong_type(kTexts, **value)};
    }
    list.push_back(item.get<std::string>());
  }
  return list;
}

Taken<std::uint64_t> natural(const Json& args, std::string_view key) {
  auto value = required(args, key, kNatural);
  if (!value) {
    return Err{value.error()};
  }
  if (!is_natural(**value)) {
    return Err{wrong_type(kNatural, **value)};
  }
  return (*value)->get<std::uint64_t>();
}

Taken<bool> optional_flag(const Json& args, std::string_view key) {
  const Json* value = member(args, key);
  if (value == nullptr || value->is_null()) {
    return false;
  }
  if (!value->is_boolean()) {
    return Err{wrong_type(kFlag, *value)};
  }
  return value->get<bool>();
}

Taken<Json> optional_object(const Json& args, std::string_view key) {
  const Json* value = member(args, key);
  if (value == nullptr || value->is_null()) {
    return Json::object();
  }
  if (!value->is_object()) {
    return Err{wrong_type(kObject, *value)};
  }
  return *value;
}

Taken<std::vector<std::uint8_t>> bytes(const Json& args, std::string_view key) {
  auto value = required(args, key, kBytes);
  if (!value) {
    return Err{value.error()};
  }
  if (!(*value)->is_array()) {
    return Err{wrong_type(kBytes, **value)};
  }
  std::vector<std::uint8_t> list;
  list.reserve((*value)->size());
  for (const auto& item : **value) {
    if (!is_natural(item) || item.get<std::uint64_t>() > 255) {
      return Err{wrong_type(kBytes, **value)};
    }
    list.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
  }
  return list;
}

}  // namespace vq::json_args
