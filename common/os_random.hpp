#pragma once

// The program's one random source: the kernel's (getrandom(2)). Key material, nonces and
// unguessable names all come from it; it does not depend on a library being set up first.

#include <cstdint>
#include <span>
#include <string>

#include "result.hpp"

namespace vq {

// Fills `out` from the kernel's random source; false if it fails, with errno telling why.
bool fill_from_os_random(std::span<std::uint8_t> out);

using RandomSource = bool (*)(std::span<std::uint8_t>);

// `byte_count` random bytes written as lower-case hex (twice as many characters), for names and
// tokens that must not be guessed. Fails with the errno value when the source fails.
Result<std::string, int> random_hex(std::size_t byte_count,
                                    RandomSource source = fill_from_os_random);

}  // namespace vq
