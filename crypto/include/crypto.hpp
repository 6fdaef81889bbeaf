#pragma once

// Locked data (version 2 written, version 1 read), RSA key generation and key ids.
// Stateless; every buffer is passed whole. streaming.hpp locks and unlocks the same data for
// content that passes through in pieces.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes.hpp"
#include "result.hpp"

namespace crypto {

enum class CryptoErrorKind { Rsa, Pkcs8, Spki, Utf8, Aead, Decrypt, Header };

// The one error type of the package. Callers only ever see "failed to generate"; `kind` and
// `detail` (the underlying library's message, when there is one) say what went wrong.
struct CryptoError {
  CryptoErrorKind kind;
  std::string detail;

  std::string to_string() const { return "failed to generate"; }
};

template <class T>
using CryptoResult = vq::Result<T, CryptoError>;

// A new key pair as the generator returns it: the fields of a stored key.
struct GeneratedKey {
  std::string id;
  std::string private_key;
  std::string owner_name;
  std::optional<std::string> email;
  std::string key_name;
  std::optional<std::uint64_t> expires_at;
};

// Locks `plain` for every public-key text (SubjectPublicKeyInfo PEM), in the given order.
// `plain` is taken over: the locked data is built in its allocation, so a caller that reserved
// some spare capacity (a few hundred bytes per recipient) gets no second copy of the content.
CryptoResult<Bytes> encrypt(Bytes plain, const std::vector<std::string>& public_keys);

// Unlocks version-2 data with the first private-key text (PKCS#8 PEM) that opens it.
// On success the plain bytes are returned in `locked`'s allocation and `locked` is left empty;
// on failure `locked` holds exactly the bytes it held before, so the caller can try again.
CryptoResult<Bytes> decrypt(Bytes& locked, const std::vector<std::string>& private_keys);

// Unlocks version-1 data (no length field, no header, one wrapped key). Same buffer contract as
// `decrypt`.
CryptoResult<Bytes> decrypt_legacy(Bytes& locked, const std::string& private_key);

// A new RSA-2048 key pair for `name`; its id is derived from the public-key text.
CryptoResult<GeneratedKey> generate_key(std::string name, std::optional<std::string> email,
                                        std::optional<std::uint64_t> expires_at);

// The public-key text (SubjectPublicKeyInfo PEM, LF line ends) of a private-key text.
CryptoResult<std::string> public_key_from_private_key(const std::string& private_key);

// The key id of a public-key text: SipHash-1-3 (keys 0) over the text and one 0xFF byte, in
// decimal.
std::string key_id(std::string_view public_key_text);

}  // namespace crypto
