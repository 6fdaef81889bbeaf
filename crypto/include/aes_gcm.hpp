#pragma once

// AES-256-GCM, whole or in pieces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "crypto.hpp"
#include "openssl_handles.hpp"

namespace crypto {

inline constexpr std::size_t kAesKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

using Nonce = std::array<std::uint8_t, kNonceSize>;
using Tag = std::array<std::uint8_t, kTagSize>;

// One AES-256-GCM message, encrypted or decrypted front to back in pieces of any size: GCM output
// is exactly as long as its input, so any split of the data works.
class GcmCipher {
 public:
  // Empty when OpenSSL cannot set up the key (not 32 bytes) and nonce.
  static std::optional<GcmCipher> start(bool encrypt, std::span<const std::uint8_t> key,
                                        const Nonce& nonce);

  // Adds `associated` to what the tag covers without encrypting it; only before update().
  bool associate(std::span<const std::uint8_t> associated);

  // Transforms `size` bytes from `in` to `out`, which may be the same place. Fails past GCM's
  // limit on one message.
  bool update(std::uint8_t* out, const std::uint8_t* in, std::size_t size);
  bool finish_sealing(Tag& tag);
  // Whether `tag` is the tag of everything decrypted.
  bool finish_opening(const Tag& tag);

 private:
  explicit GcmCipher(CipherCtxPtr ctx) : ctx_(std::move(ctx)) {}
  CipherCtxPtr ctx_;
  std::uint64_t length_ = 0;
};

// Encrypts `plain` into `out` (as long as `plain`; may be the same place), the tag covering
// `associated` too. Failure: Aead.
CryptoResult<Tag> gcm_seal(std::span<const std::uint8_t> key, const Nonce& nonce,
                           std::span<const std::uint8_t> associated,
                           std::span<const std::uint8_t> plain, std::span<std::uint8_t> out);

// Decrypts `ciphertext` into `out` (as long as `ciphertext`; may be the same place) and checks
// `tag` over it and `associated`. Failure (a key that is not 32 bytes, a wrong tag): Aead, and
// `out` is wiped, so no unauthenticated plain bytes are left behind.
CryptoResult<void> gcm_open(std::span<const std::uint8_t> key, const Nonce& nonce,
                            std::span<const std::uint8_t> associated,
                            std::span<const std::uint8_t> ciphertext, const Tag& tag,
                            std::span<std::uint8_t> out);

}  // namespace crypto
