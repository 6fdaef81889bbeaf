// Arbitrary bytes as locked data, version 2 and version 1, opened with one fixed test key. Neither
// operation may crash or read out of bounds; a failing call must leave the buffer exactly as it
// was (callers retry with other keys on the same buffer), a successful one must leave it empty.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crypto.hpp"

namespace {

const std::vector<std::string>& private_keys() {
  static const std::vector<std::string> keys = [] {
    std::ifstream in(VQ_LOCKED_DATA_KEY);
    std::stringstream text;
    text << in.rdbuf();
    return std::vector<std::string>{text.str()};
  }();
  return keys;
}

template <class Unlock>
void check_buffer_contract(const std::uint8_t* data, std::size_t size, Unlock unlock) {
  crypto::Bytes buffer(data, data + size);
  const bool opened = static_cast<bool>(unlock(buffer));
  const bool unchanged = buffer.size() == size && std::equal(buffer.begin(), buffer.end(), data);
  if (opened ? !buffer.empty() : !unchanged) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (private_keys().front().empty()) {
    std::abort();  // the fixed key file of the locked-data vectors is missing
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_buffer_contract(
      data, size, [](crypto::Bytes& buffer) { return crypto::decrypt(buffer, private_keys()); });
  check_buffer_contract(data, size, [](crypto::Bytes& buffer) {
    return crypto::decrypt_legacy(buffer, private_keys().front());
  });
  return 0;
}
