#include <algorithm>

#include "crypto.hpp"
#include "streaming.hpp"

namespace crypto {

CryptoResult<Bytes> encrypt(std::span<const std::uint8_t> plain,
                            const std::vector<std::string>& public_keys) {
  auto sealing = SealingStream::start(public_keys);
  if (!sealing) {
    return vq::Err{std::move(sealing.error())};
  }
  const std::span<const std::uint8_t> head = sealing->head();
  Bytes locked(head.size() + plain.size());
  std::copy(plain.begin(), plain.end(), std::copy(head.begin(), head.end(), locked.begin()));
  if (auto sealed = sealing->seal(std::span(locked).subspan(head.size())); !sealed) {
    return vq::Err{std::move(sealed.error())};
  }
  auto tag = sealing->finish();
  if (!tag) {
    return vq::Err{std::move(tag.error())};
  }
  std::copy(tag->begin(), tag->end(), locked.begin() + SealingStream::tag_offset());
  return locked;
}

}  // namespace crypto
