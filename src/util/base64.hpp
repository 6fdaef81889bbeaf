#pragma once

// Standard Base64 (RFC 4648 alphabet, padded, one line) with a strict decoder: text that another
// encoder could not have produced is refused rather than guessed at.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace vq {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Refuses whitespace, characters outside the alphabet, a length that is not a multiple of four,
// misplaced or excess padding, and set bits after the last encoded byte.
Result<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

}  // namespace vq
