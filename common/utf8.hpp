#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vq {

namespace utf8_detail {

// The length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are none: no overlong
// forms, no surrogates, nothing above U+10FFFF.
inline std::size_t sequence_at(const std::uint8_t* bytes, std::size_t size, std::size_t i) {
  const std::uint8_t lead = bytes[i];
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return 0;
  }
  if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high) {
    return 0;
  }
  for (std::size_t k = 2; k < length; ++k) {
    if ((bytes[i + k] & 0xC0) != 0x80) {
      return 0;
    }
  }
  return length;
}

}  // namespace utf8_detail

// Strict UTF-8 validation: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_detail::sequence_at(bytes, text.size(), i);
    if (length == 0) {
      return false;
    }
    i += length;
  }
  return true;
}

// `text` with each byte that starts no valid UTF-8 sequence (is_valid_utf8) replaced by U+FFFD.
// ASCII bytes always stay, so JSON text keeps its structure.
inline std::string with_invalid_utf8_replaced(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_detail::sequence_at(bytes, text.size(), i);
    if (length == 0) {
      valid += "\xEF\xBF\xBD";
      ++i;
    } else {
      valid.append(text.substr(i, length));
      i += length;
    }
  }
  return valid;
}

}  // namespace vq
