#pragma once

// The rules that turn JSON values into a `Key`, shared by the reader of already parsed values
// and the streaming readers so that both accept the same records and fail with the same texts.

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "key/found_value.hpp"
#include "key/key.hpp"
#include "result.hpp"

namespace vq {

inline constexpr std::size_t kKeyFieldCount = 6;

// The fields of a `Key` in their order, which is also the order of the array form.
enum class KeyField { id, private_key, owner_name, email, key_name, expires_at };

std::string too_few_key_elements(std::size_t count);
std::string too_many_key_elements(std::size_t count);

// Collects one `Key` from its members (object form) or its elements (array form).
class KeyBuilder {
 public:
  // The field a member name stands for, or nullopt for a member to skip. A field named a second
  // time fails.
  Result<std::optional<KeyField>, std::string> member(std::string_view name);

  Result<void, std::string> set(KeyField field, FoundValue value);

  // The key, once every required field has come.
  Result<Key, std::string> finish();

 private:
  Key key_;
  std::bitset<kKeyFieldCount> seen_;
};

}  // namespace vq
