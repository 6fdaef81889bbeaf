#include "os_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <vector>

namespace vq {

bool fill_from_os_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

Result<std::string, int> random_hex(std::size_t byte_count, RandomSource source) {
  std::vector<std::uint8_t> bytes(byte_count);
  if (!source(bytes)) {
    return Err{errno};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * byte_count);
  for (const auto byte : bytes) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0xf];
  }
  return text;
}

}  // namespace vq
