#pragma once

#include <cstdint>
#include <span>

namespace crypto {

// Fills `out` from the kernel's random source (getrandom(2)); false if it fails.
bool fill_from_os_random(std::span<std::uint8_t> out);

}  // namespace crypto
