#include "key/key_record_rules.hpp"

#include <array>
#include <initializer_list>
#include <utility>

namespace vq {
namespace {

constexpr std::array<std::string_view, kKeyFieldCount> kFieldNames = {
    "id", "privateKey", "ownerName", "email", "keyName", "expiresAt"};

std::size_t index_of(KeyField field) {
  return static_cast<std::size_t>(field);
}

Result<void, std::string> take_text(FoundValue& value, std::string& into) {
  if (auto* text = std::get_if<std::string>(&value)) {
    into = std::move(*text);
    return {};
  }
  return Err{invalid_type(value, "a string")};
}

Result<void, std::string> take_optional_text(FoundValue& value, std::optional<std::string>& into) {
  if (std::holds_alternative<JsonNull>(value)) {
    into.reset();
    return {};
  }
  return take_text(value, into.emplace());
}

Result<void, std::string> take_optional_u64(FoundValue& value, std::optional<std::uint64_t>& into) {
  if (std::holds_alternative<JsonNull>(value)) {
    into.reset();
    return {};
  }
  if (const auto* number = std::get_if<std::uint64_t>(&value)) {
    into = *number;
    return {};
  }
  if (const auto* negative = std::get_if<std::int64_t>(&value)) {
    return Err{"invalid value: integer `" + std::to_string(*negative) + "`, expected u64"};
  }
  return Err{invalid_type(value, "u64")};
}

}  // namespace

std::string too_few_key_elements(std::size_t count) {
  return "invalid length " + std::to_string(count) + ", expected struct Key with " +
         std::to_string(kKeyFieldCount) + " elements";
}

std::string too_many_key_elements(std::size_t count) {
  return "invalid length " + std::to_string(count) + ", expected fewer elements in array";
}

Result<std::optional<KeyField>, std::string> KeyBuilder::member(std::string_view name) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    if (kFieldNames[i] != name) {
      continue;
    }
    if (seen_.test(i)) {
      return Err{"duplicate field `" + std::string(name) + "`"};
    }
    return std::optional<KeyField>(static_cast<KeyField>(i));
  }
  return std::optional<KeyField>();
}

Result<void, std::string> KeyBuilder::set(KeyField field, FoundValue value) {
  seen_.set(index_of(field));
  switch (field) {
    case KeyField::id:
      return take_text(value, key_.id);
    case KeyField::private_key:
      return take_text(value, key_.private_key);
    case KeyField::owner_name:
      return take_text(value, key_.owner_name);
    case KeyField::email:
      return take_optional_text(value, key_.email);
    case KeyField::key_name:
      return take_text(value, key_.key_name);
    case KeyField::expires_at:
      break;
  }
  return take_optional_u64(value, key_.expires_at);
}

Result<Key, std::string> KeyBuilder::finish() {
  for (const KeyField required :
       {KeyField::id, KeyField::private_key, KeyField::owner_name, KeyField::key_name}) {
    if (!seen_.test(index_of(required))) {
      return Err{"missing field `" + std::string(kFieldNames[index_of(required)]) + "`"};
    }
  }
  return std::move(key_);
}

}  // namespace vq
