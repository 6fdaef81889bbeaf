#pragma once

// Key texts: PEM with the label "PRIVATE KEY" (unencrypted PKCS#8) or "PUBLIC KEY"
// (SubjectPublicKeyInfo), RSA keys only, 64-character Base64 lines and LF line ends.

#include <string>
#include <string_view>
#include <vector>

#include "crypto.hpp"
#include "openssl_handles.hpp"

namespace crypto {

// Failure: Utf8, then Spki.
CryptoResult<PkeyPtr> parse_public_key(std::string_view text);

// Failure: Utf8, then Pkcs8. Never asks for a password: encrypted keys are refused.
CryptoResult<PkeyPtr> parse_private_key(std::string_view text);

// All texts in order, or the first failure.
CryptoResult<std::vector<PkeyPtr>> parse_private_keys(const std::vector<std::string>& texts);

// Failure: Pkcs8. OpenSSL's working copies of the text are wiped before they are released.
CryptoResult<std::string> write_private_key_pem(EVP_PKEY* key);

// Failure: Spki.
CryptoResult<std::string> write_public_key_pem(EVP_PKEY* key);

// Bytes of the RSA modulus, which is also the length of every OAEP ciphertext under the key.
std::size_t modulus_size(EVP_PKEY* key);

}  // namespace crypto
