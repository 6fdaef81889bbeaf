#include "key/found_value.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace vq {
namespace {

// The shortest digits that read back as the same double, written out in plain decimals and
// always with a fraction so that the text reads as a floating-point number: 1000.0, -0.0,
// 18446744073709552000.0.
std::string floating_point_text(double value) {
  if (!std::isfinite(value)) {
    return std::isnan(value) ? "NaN" : value < 0 ? "-inf" : "inf";
  }
  std::array<char, 32> buffer{};
  const char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                  std::chars_format::scientific)
                        .ptr;
  std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  std::string out;
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (const char c : scientific.substr(0, e)) {
    if (c != '.') {
      digits += c;
    }
  }
  std::string_view exponent_text = scientific.substr(e + 1);
  if (exponent_text.front() == '+') {
    exponent_text.remove_prefix(1);
  }
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  // The value is 0.{digits} times ten to the power of `point`.
  const int point = exponent + 1;
  const auto point_size = static_cast<std::size_t>(point);
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point_size >= digits.size()) {
    out += digits;
    out.append(point_size - digits.size(), '0');
    out += ".0";
  } else {
    out.append(digits, 0, point_size);
    out += '.';
    out.append(digits, point_size);
  }
  return out;
}

// The string as a quoted literal with quotes, backslashes and control characters escaped.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (const auto byte = static_cast<unsigned char>(c); byte < 0x20 || byte == 0x7f) {
          static constexpr std::string_view kHex = "0123456789abcdef";
          out += "\\u{";
          if (byte >= 0x10) {
            out += kHex[byte >> 4];
          }
          out += kHex[byte & 0xf];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

struct Describe {
  std::string operator()(JsonNull) const { return "null"; }
  std::string operator()(bool value) const {
    return std::string("boolean `") + (value ? "true" : "false") + "`";
  }
  std::string operator()(std::uint64_t value) const {
    return "integer `" + std::to_string(value) + "`";
  }
  std::string operator()(std::int64_t value) const {
    return "integer `" + std::to_string(value) + "`";
  }
  std::string operator()(double value) const {
    return "floating point `" + floating_point_text(value) + "`";
  }
  std::string operator()(const std::string& value) const { return "string " + quoted_text(value); }
  std::string operator()(JsonSequence) const { return "sequence"; }
  std::string operator()(JsonMap) const { return "map"; }
  std::string operator()(JsonOther other) const { return other.what; }
};

}  // namespace

FoundValue found_signed_integer(std::int64_t value) {
  if (value < 0) {
    return FoundValue(std::in_place_type<std::int64_t>, value);
  }
  if (value == 0) {
    return FoundValue(std::in_place_type<double>, -0.0);
  }
  return FoundValue(std::in_place_type<std::uint64_t>, static_cast<std::uint64_t>(value));
}

std::string invalid_type(const FoundValue& found, std::string_view wanted) {
  return "invalid type: " + std::visit(Describe{}, found) + ", expected " + std::string(wanted);
}

FoundValue found_value_of(const nlohmann::json& value) {
  using nlohmann::json;
  switch (value.type()) {
    case json::value_t::null:
      return JsonNull{};
    case json::value_t::boolean:
      return *value.get_ptr<const json::boolean_t*>();
    case json::value_t::number_unsigned:
      return FoundValue(std::in_place_type<std::uint64_t>,
                        *value.get_ptr<const json::number_unsigned_t*>());
    case json::value_t::number_integer:
      return found_signed_integer(*value.get_ptr<const json::number_integer_t*>());
    case json::value_t::number_float:
      return FoundValue(std::in_place_type<double>, *value.get_ptr<const json::number_float_t*>());
    case json::value_t::string:
      return FoundValue(std::in_place_type<std::string>, *value.get_ptr<const json::string_t*>());
    case json::value_t::array:
      return JsonSequence{};
    case json::value_t::object:
      return JsonMap{};
    case json::value_t::binary:
      return JsonOther{"byte array"};
    case json::value_t::discarded:
      break;
  }
  return JsonOther{"discarded value"};
}

}  // namespace vq
