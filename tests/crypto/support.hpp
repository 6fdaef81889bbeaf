#pragma once

// Key texts and helpers for the crypto tests. Key generation is slow, so each pair is made once
// per process, on first use.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.hpp"
#include "crypto.hpp"

namespace crypto::testing {

struct KeyPair {
  std::string private_key;
  std::string public_key;
};

// Distinct RSA-2048 pairs made by crypto::generate_key; index 0 to 2.
const KeyPair& rsa_2048(int index);
// An RSA-1024 pair: a modulus of another length.
const KeyPair& rsa_1024();
// An RSA-512 pair: too small for OAEP with SHA-256 to wrap a 32-byte key.
const KeyPair& rsa_512();
// An EC P-256 pair in the same PKCS#8 / SubjectPublicKeyInfo forms.
const KeyPair& ec_p256();

// rsa_2048(0) in other encodings.
std::string pkcs1_private_text();    // "RSA PRIVATE KEY"
std::string pkcs1_public_text();     // "RSA PUBLIC KEY"
std::string encrypted_pkcs8_text();  // "ENCRYPTED PRIVATE KEY", password "secret"

Bytes to_bytes(std::string_view text);
// Content that differs from byte to byte, so that a misplaced chunk shows.
Bytes patterned(std::size_t size);

// `plain` locked for `public_keys`; fails the test if locking fails.
Bytes locked(const Bytes& plain, const std::vector<std::string>& public_keys);

// The error kind of a failed result, or nullopt when it succeeded.
template <class T>
std::optional<CryptoErrorKind> error_kind(const CryptoResult<T>& result) {
  if (result) {
    return std::nullopt;
  }
  return result.error().kind;
}

}  // namespace crypto::testing

namespace crypto {
std::ostream& operator<<(std::ostream& out, CryptoErrorKind kind);
}  // namespace crypto
