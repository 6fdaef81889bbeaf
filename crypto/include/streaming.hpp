#pragma once

// Locking and unlocking content that passes through in pieces, so that its size does not decide
// the memory used. The locked data is exactly what `encrypt` writes and `decrypt` /
// `decrypt_legacy` read; where the pieces come from and go to is the caller's business.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "aes_gcm.hpp"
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

// Locked data that is read where it lies (a file, say) rather than held whole.
class LockedSource {
 public:
  virtual ~LockedSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` with the bytes that start at `offset`; false when they cannot all be read.
  // Bytes that cannot be read count as missing: the data looks as if it ended before them.
  virtual bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// One content key that a private key unwrapped, ready to open the ciphertext at
// [ciphertext_offset, ciphertext_offset + ciphertext_size) of the source.
class OpeningStream {
 public:
  std::uint64_t ciphertext_offset() const { return ciphertext_offset_; }
  std::uint64_t ciphertext_size() const { return ciphertext_size_; }

  // Decrypts the next piece of ciphertext in place. The bytes are not yet known to be genuine:
  // nothing may use them unless finish() succeeds. Failure: Aead.
  CryptoResult<void> open(std::span<std::uint8_t> piece);
  // Checks the tag over everything opened. Failure: Aead (also when a wrong key was unwrapped).
  CryptoResult<void> finish();

 private:
  friend class V2Openings;
  friend CryptoResult<OpeningStream> open_legacy_stream(const LockedSource&, const std::string&);
  OpeningStream(GcmCipher cipher, const Tag& tag, std::uint64_t offset, std::uint64_t size)
      : cipher_(std::move(cipher)), tag_(tag), ciphertext_offset_(offset), ciphertext_size_(size) {}
  GcmCipher cipher_;
  Tag tag_;
  std::uint64_t ciphertext_offset_;
  std::uint64_t ciphertext_size_;
};

// The content keys that private keys unwrap from version-2 data, in the order in which `decrypt`
// tries them: each private key with each wrapped key. Only a full pass over the ciphertext shows
// whether one opens the data, so they come one at a time.
class V2Openings {
 public:
  // Fails as `decrypt` does before it tries a key, in the same order: Utf8, Pkcs8, Header,
  // Decrypt (version not 2, no private key), Aead (body too short). `source` must outlive the
  // result.
  static CryptoResult<V2Openings> start(const LockedSource& source,
                                        const std::vector<std::string>& private_keys);

  // The next content key that unwraps, or nothing when every pair has been tried.
  std::optional<OpeningStream> next();

 private:
  V2Openings(const LockedSource& source, std::vector<PkeyPtr> keys, std::uint64_t body_offset,
             std::size_t key_size, std::size_t key_count);
  const LockedSource* source_;
  std::vector<PkeyPtr> keys_;
  std::uint64_t wrapped_offset_;
  std::size_t key_size_;
  std::size_t key_count_;
  std::uint64_t ciphertext_offset_;
  Nonce nonce_{};
  Tag tag_{};
  std::size_t next_key_ = 0;
  std::size_t next_wrapped_ = 0;
};

// The content key of version-1 data. Fails as `decrypt_legacy` does before it opens the content:
// Utf8, Pkcs8, Aead (body too short), Rsa.
CryptoResult<OpeningStream> open_legacy_stream(const LockedSource& source,
                                               const std::string& private_key);

}  // namespace crypto
