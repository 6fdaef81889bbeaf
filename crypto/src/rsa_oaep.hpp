#pragma once

// RSAES-OAEP with SHA-256, MGF1 with SHA-256 and an empty label. Seeds come from OpenSSL's
// per-thread generator.

#include <openssl/evp.h>

#include <cstdint>
#include <span>

#include "bytes.hpp"
#include "crypto.hpp"
#include "secret_bytes.hpp"

namespace crypto {

// Failure: Rsa.
CryptoResult<Bytes> oaep_encrypt(EVP_PKEY* public_key, std::span<const std::uint8_t> message);

// Failure: Rsa.
CryptoResult<SecretBytes> oaep_decrypt(EVP_PKEY* private_key,
                                       std::span<const std::uint8_t> ciphertext);

}  // namespace crypto
