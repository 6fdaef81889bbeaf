#include "aes_gcm.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "openssl_error.hpp"
#include "openssl_handles.hpp"

namespace crypto {
namespace {

// GCM's limit on one message: 2^32 - 2 blocks.
constexpr std::uint64_t kMaxGcmLength = (std::uint64_t{1} << 36) - 32;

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

}  // namespace crypto
