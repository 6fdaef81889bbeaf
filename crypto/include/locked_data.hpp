#pragma once

// The locked-data layout and the steps of locking that come before the content.
//
// Version 2 layout (little-endian): u32 header length H (written 4), H header bytes (the V2Header,
// further bytes skipped), 12-byte nonce, 16-byte tag, key_num wrapped keys of K bytes each, then
// the AES-256-GCM ciphertext of the plain bytes. Version 1 is the body alone with one wrapped key.
// K is not stored: it is the modulus size of the reader's (first) private key.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "aes_gcm.hpp"
#include "bytes.hpp"
#include "crypto.hpp"
#include "secret_bytes.hpp"

namespace crypto {

inline constexpr std::size_t kLengthFieldSize = 4;
inline constexpr std::size_t kV2HeaderSize = 4;
inline constexpr std::uint16_t kLockedDataVersion = 2;
// Nonce and tag: the part of a body in front of the wrapped keys.
inline constexpr std::size_t kBodyFixedSize = kNonceSize + kTagSize;
// Where the tag lies in version-2 data written with a 4-byte header.
inline constexpr std::size_t kV2TagOffset = kLengthFieldSize + kV2HeaderSize + kNonceSize;

struct V2Header {
  std::uint16_t version;
  std::uint16_t key_num;
};

// The AES-256-GCM key and nonce of one locking, fresh from the OS random source.
struct ContentKey {
  SecretBytes key{kAesKeySize};
  Nonce nonce{};
};

// Failure: Aead.
CryptoResult<ContentKey> draw_content_key();

// Everything a locking decides before it touches the content: the header, a fresh content key and
// that key wrapped for every public key in order.
struct LockingKeys {
  V2Header header;
  ContentKey content_key;
  std::vector<Bytes> wrapped_keys;
};

// Failure: Header (more than 65,535 public keys), Aead, then the first of wrap_keys' failures.
// The keys are wrapped before the content is sealed, so a bad key text costs no pass over it.
CryptoResult<LockingKeys> prepare_locking(const std::vector<std::string>& public_keys);

// The bytes in front of the ciphertext: length field, header, nonce, tag and wrapped keys.
std::size_t v2_head_size(const LockingKeys& keys);

// Writes those v2_head_size bytes to `out`.
void write_v2_head(std::uint8_t* out, const LockingKeys& keys, const Tag& tag);

// The AES key encrypted for one public-key text. Failure: Utf8, Spki, Rsa.
CryptoResult<Bytes> wrap_key(std::string_view public_key, std::span<const std::uint8_t> aes_key);

// One wrapped key per text, in the same order, or the first failure.
CryptoResult<std::vector<Bytes>> wrap_keys(const std::vector<std::string>& public_keys,
                                           std::span<const std::uint8_t> aes_key);

// Failure: Header (fewer than 4 bytes).
CryptoResult<V2Header> read_v2_header(std::span<const std::uint8_t> header);

}  // namespace crypto
