#include "aes_gcm.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "openssl_error.hpp"
#include "openssl_handles.hpp"

namespace crypto {
namespace {

// Large enough to keep the per-call cost of EVP small; small enough that a chunk and its output
// stay in the L1 cache while they are moved (measured: 16 KiB beats 64 KiB by about 10 %).
constexpr std::size_t kChunkSize = 16 * 1024;
// GCM's limit on one message: 2^32 - 2 blocks.
constexpr std::uint64_t kMaxGcmLength = (std::uint64_t{1} << 36) - 32;

// Scratch memory for moving data by `shift` while transforming it; allocated before the buffer is
// touched, so that undoing a failed opening cannot run out of memory half way.
struct Workspace {
  Bytes scratch;  // one chunk of output; at least `shift` bytes
  Bytes carry;    // the `shift` input bytes that the last write covered before they were read

  Workspace(std::size_t size, std::size_t shift) {
    if (shift < size) {  // otherwise source and destination do not overlap
      scratch.resize(std::min(std::max(kChunkSize, shift), size));
      carry.resize(shift);
    }
  }
};

// Runs `cipher` over base[0, size) and writes the result to base[shift, shift + size), front to
// back as GCM requires. Each chunk is transformed into the scratch buffer and then copied to its
// place; as that copy covers the first `shift` bytes of the next chunk, those are saved first.
bool transform_shifted_up(GcmCipher& cipher, std::uint8_t* base, std::size_t size,
                          std::size_t shift, Workspace& work) {
  if (shift >= size) {
    return cipher.update(base + shift, base, size);
  }
  std::uint8_t* scratch = work.scratch.data();
  std::uint8_t* carry = work.carry.data();
  std::memcpy(carry, base, shift);
  for (std::size_t done = 0; done < size;) {
    const std::size_t length = std::min(work.scratch.size(), size - done);
    const std::size_t head = std::min(shift, length);
    if (!cipher.update(scratch, carry, head) ||
        !cipher.update(scratch + head, base + done + head, length - head)) {
      return false;
    }
    const std::size_t next = done + length;
    std::memcpy(carry, base + next, std::min(shift, size - next));
    std::memcpy(base + shift + done, scratch, length);
    done = next;
  }
  return true;
}

// Runs `cipher` over base[shift, shift + size) and writes the result to base[0, size), front to
// back. Writes land only on bytes already read. Returns how many bytes were done: `size` unless
// the cipher failed.
std::size_t transform_shifted_down(GcmCipher& cipher, std::uint8_t* base, std::size_t size,
                                   std::size_t shift, Workspace& work) {
  if (shift >= size) {
    return cipher.update(base, base + shift, size) ? size : 0;
  }
  std::uint8_t* scratch = work.scratch.data();
  std::size_t done = 0;
  while (done < size) {
    const std::size_t length = std::min(work.scratch.size(), size - done);
    if (!cipher.update(scratch, base + shift + done, length)) {
      break;
    }
    std::memcpy(base + done, scratch, length);
    done += length;
  }
  return done;
}

CryptoError aead_failure() {
  return openssl_failure(CryptoErrorKind::Aead);
}

}  // namespace

std::optional<GcmCipher> GcmCipher::start(bool encrypt, std::span<const std::uint8_t> key,
                                          const Nonce& nonce) {
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || key.size() != kAesKeySize ||
      EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data(),
                        encrypt ? 1 : 0) != 1) {
    return std::nullopt;
  }
  return GcmCipher(std::move(ctx));
}

bool GcmCipher::associate(std::span<const std::uint8_t> associated) {
  int written = 0;
  return associated.empty() || (associated.size() <= INT_MAX &&
                                EVP_CipherUpdate(ctx_.get(), nullptr, &written, associated.data(),
                                                 static_cast<int>(associated.size())) == 1);
}

bool GcmCipher::update(std::uint8_t* out, const std::uint8_t* in, std::size_t size) {
  if (size > kMaxGcmLength - length_) {
    return false;
  }
  length_ += size;
  while (size > 0) {
    const int piece = static_cast<int>(std::min<std::size_t>(size, INT_MAX / 2));
    int written = 0;
    if (EVP_CipherUpdate(ctx_.get(), out, &written, in, piece) != 1 || written != piece) {
      return false;
    }
    out += piece;
    in += piece;
    size -= static_cast<std::size_t>(piece);
  }
  return true;
}

bool GcmCipher::finish_sealing(Tag& tag) {
  int written = 0;
  return EVP_EncryptFinal_ex(ctx_.get(), nullptr, &written) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()),
                             tag.data()) == 1;
}

bool GcmCipher::finish_opening(const Tag& tag) {
  Tag expected = tag;
  int written = 0;
  return EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(expected.size()),
                             expected.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx_.get(), nullptr, &written) == 1;
}

CryptoResult<Tag> gcm_seal(std::span<const std::uint8_t> key, const Nonce& nonce,
                           std::span<const std::uint8_t> associated,
                           std::span<const std::uint8_t> plain, std::span<std::uint8_t> out) {
  auto cipher = GcmCipher::start(true, key, nonce);
  Tag tag{};
  if (!cipher || plain.size() != out.size() || !cipher->associate(associated) ||
      !cipher->update(out.data(), plain.data(), plain.size()) || !cipher->finish_sealing(tag)) {
    return vq::Err{aead_failure()};
  }
  return tag;
}

CryptoResult<void> gcm_open(std::span<const std::uint8_t> key, const Nonce& nonce,
                            std::span<const std::uint8_t> associated,
                            std::span<const std::uint8_t> ciphertext, const Tag& tag,
                            std::span<std::uint8_t> out) {
  auto cipher = GcmCipher::start(false, key, nonce);
  if (cipher && ciphertext.size() == out.size() && cipher->associate(associated) &&
      cipher->update(out.data(), ciphertext.data(), ciphertext.size()) &&
      cipher->finish_opening(tag)) {
    return {};
  }
  CryptoError failure = aead_failure();
  OPENSSL_cleanse(out.data(), out.size());
  return vq::Err{std::move(failure)};
}

CryptoResult<Tag> seal_shifted(Bytes& buffer, std::size_t shift, std::span<const std::uint8_t> key,
                               const Nonce& nonce) {
  const std::size_t size = buffer.size();
  if (size > kMaxGcmLength) {
    return vq::Err{CryptoError{CryptoErrorKind::Aead, "content too long for AES-GCM"}};
  }
  auto cipher = GcmCipher::start(true, key, nonce);
  if (!cipher) {
    return vq::Err{aead_failure()};
  }
  Workspace work(size, shift);
  buffer.resize(size + shift);
  Tag tag{};
  if (!transform_shifted_up(*cipher, buffer.data(), size, shift, work) ||
      !cipher->finish_sealing(tag)) {
    return vq::Err{aead_failure()};
  }
  return tag;
}

CryptoResult<void> open_shifted(Bytes& buffer, std::size_t shift, std::span<const std::uint8_t> key,
                                const Nonce& nonce, const Tag& tag) {
  const std::size_t size = buffer.size() - shift;
  if (size > kMaxGcmLength) {
    return vq::Err{CryptoError{CryptoErrorKind::Aead, "ciphertext too long for AES-GCM"}};
  }
  auto cipher = GcmCipher::start(false, key, nonce);
  // GCM's keystream is the same in both directions: encrypting the decrypted bytes with the same
  // key and nonce gives back the ciphertext. This one undoes a failed opening.
  auto undo = GcmCipher::start(true, key, nonce);
  if (!cipher || !undo) {
    return vq::Err{aead_failure()};
  }
  Workspace work(size, shift);
  std::uint8_t* base = buffer.data();
  // The bytes in front of the ciphertext that the plain bytes will cover.
  const Bytes covered(base, base + std::min(shift, size));

  const std::size_t done = transform_shifted_down(*cipher, base, size, shift, work);
  if (done == size && cipher->finish_opening(tag)) {
    buffer.resize(size);
    return {};
  }
  CryptoError failure = aead_failure();
  if (!transform_shifted_up(*undo, base, done, shift, work)) {
    // Cannot happen: the same key, nonce and length have just gone through the cipher.
    std::abort();
  }
  std::copy(covered.begin(), covered.end(), base);
  return vq::Err{std::move(failure)};
}

}  // namespace crypto
