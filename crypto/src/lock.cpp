#include "crypto.hpp"
#include "locked_data.hpp"

namespace crypto {

CryptoResult<Bytes> encrypt(Bytes plain, const std::vector<std::string>& public_keys) {
  auto keys = prepare_locking(public_keys);
  if (!keys) {
    return vq::Err{std::move(keys.error())};
  }
  // The head's size depends on the wrapped keys: it is the room left in front of the ciphertext.
  const std::size_t head_size = v2_head_size(*keys);
  auto sealed = seal_with_fresh_key(std::move(plain), keys->content_key, head_size);
  if (!sealed) {
    return vq::Err{std::move(sealed.error())};
  }
  write_v2_head(sealed->buffer.data(), *keys, sealed->tag);
  return std::move(sealed->buffer);
}

}  // namespace crypto
