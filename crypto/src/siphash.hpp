#pragma once

#include <cstdint>
#include <span>

namespace crypto {

// SipHash with one compression round and three finalisation rounds (SipHash-1-3).
std::uint64_t siphash13(std::span<const std::uint8_t> message, std::uint64_t key0,
                        std::uint64_t key1);

}  // namespace crypto
