#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>

#include "crypto.hpp"
#include "openssl_error.hpp"
#include "openssl_handles.hpp"
#include "pem.hpp"

namespace crypto {
namespace {

// RSA-2048, e = 65537, two primes; the primes come from OpenSSL's per-thread generator.
CryptoResult<PkeyPtr> generate_rsa_key() {
  unsigned int bits = 2048;
  unsigned int primes = 2;
  unsigned int exponent = 65537;
  std::array params{
      OSSL_PARAM_construct_uint(OSSL_PKEY_PARAM_RSA_BITS, &bits),
      OSSL_PARAM_construct_uint(OSSL_PKEY_PARAM_RSA_PRIMES, &primes),
      OSSL_PARAM_construct_uint(OSSL_PKEY_PARAM_RSA_E, &exponent),
      OSSL_PARAM_construct_end(),
  };
  const PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_params(ctx.get(), params.data()) <= 0 ||
      EVP_PKEY_generate(ctx.get(), &key) <= 0) {
    return vq::Err{openssl_failure(CryptoErrorKind::Rsa)};
  }
  return PkeyPtr(key);
}

}  // namespace

CryptoResult<GeneratedKey> generate_key(std::string name, std::optional<std::string> email,
                                        std::optional<std::uint64_t> expires_at) {
  std::string private_key;
  {
    // Freeing the key object wipes its private values.
    auto key = generate_rsa_key();
    if (!key) {
      return vq::Err{std::move(key.error())};
    }
    auto text = write_private_key_pem(key->get());
    if (!text) {
      return vq::Err{std::move(text.error())};
    }
    private_key = std::move(*text);
  }
  // The public half is taken from the text, as it will be whenever the key is used later.
  auto public_key = public_key_from_private_key(private_key);
  if (!public_key) {
    OPENSSL_cleanse(private_key.data(), private_key.size());
    return vq::Err{std::move(public_key.error())};
  }
  return GeneratedKey{
      .id = key_id(*public_key),
      .private_key = std::move(private_key),
      .owner_name = name,
      .email = std::move(email),
      .key_name = std::move(name),
      .expires_at = expires_at,
  };
}

}  // namespace crypto
