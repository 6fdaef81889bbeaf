#include "platform/master_key.hpp"

#include <openssl/crypto.h>

#include <algorithm>

#include "os_random.hpp"

namespace vq {

Result<MasterKey, std::string> MasterKey::generate() {
  MasterKey key;
  if (!fill_from_os_random(key.bytes_)) {
    return Err{"the system random source failed"};
  }
  return key;
}

MasterKey::MasterKey(std::span<const std::uint8_t, kSize> bytes) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

MasterKey::MasterKey(MasterKey&& other) noexcept : bytes_(other.bytes_) {
  OPENSSL_cleanse(other.bytes_.data(), other.bytes_.size());
}

MasterKey::~MasterKey() {
  OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

}  // namespace vq
