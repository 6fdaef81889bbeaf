#pragma once

// The one engine of the locked-data format. Locking seals content that passes through in pieces;
// unlocking reads locked data where it lies (a file, or memory for the whole-buffer operations of
// crypto.hpp) and opens its content in pieces, so the content's size does not decide the memory
// used. Where the pieces come from and go to is the caller's business.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "aes_gcm.hpp"
#include "bytes.hpp"
#include "crypto.hpp"
#include "locked_data.hpp"
#include "openssl_handles.hpp"

namespace crypto {

// Locks for every public key in the given order. The locked data is head() (its tag field still
// zero), then the sealed pieces in order; the tag from finish() belongs at tag_offset().
class SealingStream {
 public:
  // Fails as `encrypt` does before it touches the content: Header, Aead, Utf8, Spki, Rsa.
  static CryptoResult<SealingStream> start(const std::vector<std::string>& public_keys);

  std::span<const std::uint8_t> head() const { return head_; }
  static constexpr std::size_t tag_offset() { return kV2TagOffset; }

  // Encrypts the next piece of content in place. Failure: Aead.
  CryptoResult<void> seal(std::span<std::uint8_t> piece);
  // The tag over everything sealed. Failure: Aead.
  CryptoResult<Tag> finish();

 private:
  SealingStream(Bytes head, GcmCipher cipher)
      : head_(std::move(head)), cipher_(std::move(cipher)) {}
  Bytes head_;
  GcmCipher cipher_;
};

// Locked data read where it lies.
class LockedSource {
 public:
  virtual ~LockedSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` with the bytes at `offset`, which the reader keeps within size(). False when they
  // cannot be read (an I/O error, a file cut short since): the reader then fails with Read.
  virtual bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// Locked data held in memory, which the caller keeps alive.
class MemorySource final : public LockedSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Where version-2 data puts its body.
struct V2Layout {
  V2Header header;
  std::uint64_t body_offset;
};

// Failure: Header (shorter than the length field; H runs past the end or is shorter than 4),
// Decrypt (version not 2), Read.
CryptoResult<V2Layout> read_v2_layout(const LockedSource& source);

// A body's nonce and tag, and where its wrapped keys and its ciphertext (the rest) lie.
struct LockedBody {
  Nonce nonce;
  Tag tag;
  std::uint64_t wrapped_offset;
  std::size_t key_size;
  std::size_t key_count;
  std::uint64_t ciphertext_offset;
  std::uint64_t ciphertext_size;
};

// The body at `offset`, with `key_count` wrapped keys of `key_size` bytes. Failure: Aead (too
// short for them), Read.
CryptoResult<LockedBody> parse_locked_body(const LockedSource& source, std::uint64_t offset,
                                           std::size_t key_size, std::size_t key_count);

// One content key set up to open a body's ciphertext.
class OpeningStream {
 public:
  // Nothing when `content_key` is not an AES-256 key.
  static std::optional<OpeningStream> start(std::span<const std::uint8_t> content_key,
                                            const LockedBody& body);

  std::uint64_t ciphertext_offset() const { return ciphertext_offset_; }
  std::uint64_t ciphertext_size() const { return ciphertext_size_; }

  // Decrypts the next piece of ciphertext in place. The bytes are not yet known to be genuine:
  // nothing may use them unless finish() succeeds. Failure: Aead.
  CryptoResult<void> open(std::span<std::uint8_t> piece);
  // Checks the tag over everything opened. Failure: Aead (also when a wrong key was unwrapped).
  CryptoResult<void> finish();

 private:
  OpeningStream(GcmCipher cipher, const Tag& tag, std::uint64_t offset, std::uint64_t size)
      : cipher_(std::move(cipher)), tag_(tag), ciphertext_offset_(offset), ciphertext_size_(size) {}
  GcmCipher cipher_;
  Tag tag_;
  std::uint64_t ciphertext_offset_;
  std::uint64_t ciphertext_size_;
};

// The content key of the first wrapped key of `body`, in data order, that `key` unwraps to an
// AES-256 key. Only a full pass over the ciphertext shows whether it opens the data, and an honest
// file holds at most one wrapped key that a given private key unwraps, so no later one is offered.
// Nothing when none unwraps, or when `stop` is raised before one is found. Failure: Read.
CryptoResult<std::optional<OpeningStream>> first_opening(const LockedSource& source,
                                                         const LockedBody& body, EVP_PKEY* key,
                                                         const std::stop_token& stop = {});

// The content key of version-1 data (the body alone, one wrapped key). Fails as `decrypt_legacy`
// does before it opens the content: Aead (too short), Rsa (does not unwrap), Aead (not an AES-256
// key), Read.
CryptoResult<OpeningStream> open_legacy(const LockedSource& source, EVP_PKEY* key);

// The whole ciphertext opened into memory. Failure: Read, Aead (the tag); no unchecked plain
// bytes are left behind.
CryptoResult<Bytes> open_sealed(const LockedSource& source, OpeningStream& opening);

}  // namespace crypto
