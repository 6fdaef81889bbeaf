#include <string>
#include <vector>

#include "crypto.hpp"
#include "siphash.hpp"

namespace crypto {

std::string key_id(std::string_view public_key_text) {
  // The 0xFF after the text marks where it ends, so that no text is a prefix of another's input.
  std::vector<std::uint8_t> framed(public_key_text.begin(), public_key_text.end());
  framed.push_back(0xff);
  return std::to_string(siphash13(framed, 0, 0));
}

}  // namespace crypto
