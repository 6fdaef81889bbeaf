#pragma once

// What a reader found where a field or a record was expected, and how a failure names it.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace vq {

struct JsonNull {};
struct JsonSequence {};
struct JsonMap {};
// A value that JSON text cannot hold but a value built in code can (a byte array, say).
struct JsonOther {
  const char* what;
};

// A value met where a field or a record was expected: scalars with their value, arrays and
// objects by kind only, since the rules never need their contents to report them. A whole
// number is a std::uint64_t, or a std::int64_t when it is negative.
using FoundValue = std::variant<JsonNull, bool, std::uint64_t, std::int64_t, double, std::string,
                                JsonSequence, JsonMap, JsonOther>;

// The found value of a whole number that nlohmann holds as signed. Its reader gives every whole
// number written without a minus sign as unsigned, so a signed zero was written "-0" and, since
// it carries a sign, counts as the floating-point value -0.0. A positive signed number comes
// only from a value built in code and counts as unsigned.
FoundValue found_signed_integer(std::int64_t value);

// What a value that the shell has already parsed counts as.
FoundValue found_value_of(const nlohmann::json& value);

// "invalid type: {found}, expected {wanted}"
std::string invalid_type(const FoundValue& found, std::string_view wanted);

}  // namespace vq
