#pragma once

// Takes named arguments out of the JSON object of a call from the page, for the program's
// commands and the shell's plugins alike. A failure says only what went wrong, as a value: each
// caller words it in the texts that its own callers already know.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace vq::json_args {

enum class Fault {
  missing,     // the arguments are no object, or hold no member of that name
  null,        // the member is null where a value is required
  wrong_type,  // the member holds a value of another type
};

struct ArgError {
  Fault fault;
  std::string_view expected;    // what the member should have held, such as "a string"
  const nlohmann::json* found;  // the member itself, in the arguments; null when missing
};

template <class T>
using Taken = Result<T, ArgError>;

// Where `value` holds a NUL character, as the members and indexes that lead to the string or to
// the object with such a member name ("options.filters[0].name"; "" for `value` itself);
// nothing when it holds none. C libraries and system calls end a string at its first NUL, so
// such text would name something other than what was checked.
std::optional<std::string> nul_character_at(const nlohmann::json& value);

// The member `key` of `args`; null when `args` is no object or has no such member.
const nlohmann::json* member(const nlohmann::json& args, std::string_view key);

Taken<std::string> text(const nlohmann::json& args, std::string_view key);
// Missing or null: nothing.
Taken<std::optional<std::string>> optional_text(const nlohmann::json& args, std::string_view key);
Taken<std::vector<std::string>> texts(const nlohmann::json& args, std::string_view key);
// A whole number, zero or more.
Taken<std::uint64_t> natural(const nlohmann::json& args, std::string_view key);
// Missing or null: false.
Taken<bool> optional_flag(const nlohmann::json& args, std::string_view key);
// Missing or null: an empty object.
Taken<nlohmann::json> optional_object(const nlohmann::json& args, std::string_view key);
// A list of numbers from 0 to 255.
Taken<std::vector<std::uint8_t>> bytes(const nlohmann::json& args, std::string_view key);

}  // namespace vq::json_args
