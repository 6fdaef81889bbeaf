#pragma once

// The steps of locking and unlocking, and the records that pass between them.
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

// One sealing, in the plain bytes' own allocation: `ciphertext_offset` bytes of room for the
// caller, then the ciphertext.
struct SealedData {
  Bytes buffer;
  std::size_t ciphertext_offset;
  Tag tag;
};

// Encrypts `plain` with a key drawn for this sealing alone. Failure: Aead.
CryptoResult<SealedData> seal_with_fresh_key(Bytes plain, const ContentKey& key,
                                             std::size_t room_in_front);

// The AES key encrypted for one public-key text. Failure: Utf8, Spki, Rsa.
CryptoResult<Bytes> wrap_key(std::string_view public_key, std::span<const std::uint8_t> aes_key);

// One wrapped key per text, in the same order, or the first failure.
CryptoResult<std::vector<Bytes>> wrap_keys(const std::vector<std::string>& public_keys,
                                           std::span<const std::uint8_t> aes_key);

// Failure: Header (fewer than 4 bytes).
CryptoResult<V2Header> read_v2_header(std::span<const std::uint8_t> header);

// A body's parts. The wrapped keys and the ciphertext point into the parsed bytes; the nonce and
// the tag are copies, as opening overwrites the bytes they came from.
struct LockedBody {
  Nonce nonce;
  Tag tag;
  std::vector<std::span<const std::uint8_t>> wrapped_keys;
  std::span<const std::uint8_t> ciphertext;
};

// Failure: Aead (shorter than nonce, tag and `key_count` wrapped keys of `key_size` bytes).
CryptoResult<LockedBody> parse_locked_body(std::span<const std::uint8_t> body, std::size_t key_size,
                                           std::size_t key_count);

// Opens the ciphertext at [ciphertext_offset, end) of `locked`. On success the plain bytes are
// returned in `locked`'s allocation and `locked` is left empty; on failure (Aead) `locked` holds
// exactly its original bytes.
CryptoResult<Bytes> open_sealed(Bytes& locked, std::size_t ciphertext_offset,
                                std::span<const std::uint8_t> aes_key, const Nonce& nonce,
                                const Tag& tag);

}  // namespace crypto
