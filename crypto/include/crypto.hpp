#pragma once

// Locked data (version 2 written, version 1 read), RSA key generation and key ids.
// Stateless. The whole-buffer operations here run the streaming engine of streaming.hpp over
// memory; the program itself streams files through that engine.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.hpp"
#include "result.hpp"

namespace crypto {

// Read: a source of locked data (streaming.hpp) could not be read; whole buffers never fail so.
enum class CryptoErrorKind { Rsa, Pkcs8, Spki, Utf8, Aead, Decrypt, Header, Read };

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

// Locks `plain` for every public-key text (SubjectPublicKeyInfo PEM), in the given order: the
// version-2 locked data in a new buffer, the content copied once. Failure: Header (more than
// 65,535 keys), Aead, then the first key's Utf8, Spki or Rsa.
CryptoResult<Bytes> encrypt(std::span<const std::uint8_t> plain,
                            const std::vector<std::string>& public_keys);

// Unlocks version-2 data with the first private-key text (PKCS#8 PEM) that opens it: the plain
// bytes in a new buffer. Failure, in this order: Utf8 or Pkcs8 (a key text, before the data is
// looked at), Header, Decrypt (version not 2, no key), Aead (body too short), Decrypt (no key
// opens it). Each key gets one content key: the first wrapped key that it unwraps, whose tag
// decides.
CryptoResult<Bytes> decrypt(std::span<const std::uint8_t> locked,
                            const std::vector<std::string>& private_keys);

// Unlocks version-1 data (no length field, no header, one wrapped key). Failure: Utf8, Pkcs8,
// Aead (too short), Rsa (the key does not unwrap), Aead (the content does not open).
CryptoResult<Bytes> decrypt_legacy(std::span<const std::uint8_t> locked,
                                   const std::string& private_key);

// A new RSA-2048 key pair for `name`; its id is derived from the public-key text.
CryptoResult<GeneratedKey> generate_key(std::string name, std::optional<std::string> email,
                                        std::optional<std::uint64_t> expires_at);

// The public-key text (SubjectPublicKeyInfo PEM, LF line ends) of a private-key text.
CryptoResult<std::string> public_key_from_private_key(const std::string& private_key);

// The key id of a public-key text: SipHash-1-3 (keys 0) over the text and one 0xFF byte, in
// decimal.
std::string key_id(std::string_view public_key_text);

}  // namespace crypto
