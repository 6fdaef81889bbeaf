#include "rsa_oaep.hpp"

#include <openssl/rsa.h>

#include "openssl_error.hpp"
#include "openssl_handles.hpp"

namespace crypto {
namespace {

enum class Direction { Encrypt, Decrypt };

PkeyCtxPtr oaep_context(EVP_PKEY* key, Direction direction) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!ctx) {
    return nullptr;
  }
  const int started = direction == Direction::Encrypt ? EVP_PKEY_encrypt_init(ctx.get())
                                                      : EVP_PKEY_decrypt_init(ctx.get());
  if (started <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) <= 0) {
    return nullptr;
  }
  return ctx;
}

CryptoError rsa_failure() {
  return openssl_failure(CryptoErrorKind::Rsa);
}

}  // namespace

CryptoResult<Bytes> oaep_encrypt(EVP_PKEY* public_key, std::span<const std::uint8_t> message) {
  const PkeyCtxPtr ctx = oaep_context(public_key, Direction::Encrypt);
  std::size_t size = 0;
  if (!ctx || EVP_PKEY_encrypt(ctx.get(), nullptr, &size, message.data(), message.size()) <= 0) {
    return vq::Err{rsa_failure()};
  }
  Bytes ciphertext(size);
  if (EVP_PKEY_encrypt(ctx.get(), ciphertext.data(), &size, message.data(), message.size()) <= 0) {
    return vq::Err{rsa_failure()};
  }
  ciphertext.resize(size);
  return ciphertext;
}

CryptoResult<SecretBytes> oaep_decrypt(EVP_PKEY* private_key,
                                       std::span<const std::uint8_t> ciphertext) {
  const PkeyCtxPtr ctx = oaep_context(private_key, Direction::Decrypt);
  std::size_t size = 0;
  if (!ctx ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &size, ciphertext.data(), ciphertext.size()) <= 0) {
    return vq::Err{rsa_failure()};
  }
  SecretBytes message(size);
  if (EVP_PKEY_decrypt(ctx.get(), message.data(), &size, ciphertext.data(), ciphertext.size()) <=
      0) {
    return vq::Err{rsa_failure()};
  }
  message.truncate(size);
  return message;
}

}  // namespace crypto
