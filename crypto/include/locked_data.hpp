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

// One sealing, in the plain bytes' own allocation: `ciphertext_offset` bytes of room for the
// caller, then the ciphertext.
struct SealedData {
  Bytes buffer;
  std::size_t ciphertext_offset;
  Tag tag;
};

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

// The header length H from the first 4 bytes of version-2 data.
std::uint32_t read_header_length(std::span<const std::uint8_t, kLengthFieldSize> field);

// The header of version-2 data of `total_size` bytes whose length field holds `header_size`;
// `header_start` is the header's first min(H, 4) bytes, all that is read of it.
// Failure: Header (H runs past the end, or is shorter than 4), then Decrypt (version not 2).
struct V2Layout {
  V2Header header;
  std::uint64_t body_offset;
};
CryptoResult<V2Layout> read_v2_layout(std::uint32_t header_size,
                                      std::span<const std::uint8_t> header_start,
                                      std::uint64_t total_size);

// Whether a body of `body_size` bytes holds the nonce, the tag and `key_count` wrapped keys of
// `key_size` bytes.
bool locked_body_fits(std::uint64_t body_size, std::size_t key_size, std::size_t key_count);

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
