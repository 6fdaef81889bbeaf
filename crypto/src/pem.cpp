#include "pem.hpp"

#include <openssl/decoder.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>

#include "openssl_error.hpp"
#include "utf8.hpp"

namespace crypto {
namespace {

constexpr const char* kPrivateLabel = "PRIVATE KEY";
constexpr const char* kPublicLabel = "PUBLIC KEY";

// OPENSSL_secure_free is a macro, which a handle cannot name.
void secure_free(char* text) {
  OPENSSL_secure_free(text);
}
using SecureText = vq::CHandle<char, secure_free>;

// The DER of one PEM block, read with PEM_FLAG_SECURE | PEM_FLAG_ONLY_B64: allocated so that it
// can be wiped on release, and with no room for "Proc-Type" headers of legacy encrypted keys.
class PemDer {
 public:
  PemDer() = default;
  PemDer(const PemDer&) = delete;
  PemDer& operator=(const PemDer&) = delete;
  ~PemDer() { OPENSSL_secure_clear_free(data_, static_cast<std::size_t>(length_)); }

  // False unless `text` holds a PEM block labelled exactly `label`.
  bool read(std::string_view text, const char* label) {
    if (text.size() > INT_MAX) {
      return false;
    }
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    char* name = nullptr;
    char* header = nullptr;
    if (!bio || PEM_read_bio_ex(bio.get(), &name, &header, &data_, &length_,
                                PEM_FLAG_SECURE | PEM_FLAG_ONLY_B64) != 1) {
      return false;
    }
    const SecureText name_owner(name);
    const SecureText header_owner(header);
    return std::strcmp(name, label) == 0 && header[0] == '\0';
  }

  const unsigned char* begin() const { return data_; }
  const unsigned char* end() const { return data_ + length_; }
  long length() const { return length_; }

 private:
  unsigned char* data_ = nullptr;
  long length_ = 0;
};

CryptoResult<void> check_utf8(std::string_view text) {
  if (!vq::is_valid_utf8(text)) {
    return vq::Err{CryptoError{CryptoErrorKind::Utf8, "key text is not valid UTF-8"}};
  }
  return {};
}

bool is_usable_rsa_key(EVP_PKEY* key) {
  return EVP_PKEY_is_a(key, "RSA") && EVP_PKEY_get_bits(key) > 0;
}

CryptoError key_failure(CryptoErrorKind kind, const char* what) {
  std::string detail = take_openssl_error();
  return CryptoError{kind, detail.empty() ? what : detail};
}

BUF_MEM* bio_memory(BIO* bio) {
  BUF_MEM* memory = nullptr;
  BIO_get_mem_ptr(bio, &memory);
  return memory;
}

}  // namespace

CryptoResult<PkeyPtr> parse_public_key(std::string_view text) {
  if (auto utf8 = check_utf8(text); !utf8) {
    return vq::Err{std::move(utf8.error())};
  }
  constexpr auto kind = CryptoErrorKind::Spki;
  PemDer der;
  if (!der.read(text, kPublicLabel)) {
    return vq::Err{key_failure(kind, "not a PUBLIC KEY PEM text")};
  }
  const unsigned char* cursor = der.begin();
  PkeyPtr key(d2i_PUBKEY_ex(nullptr, &cursor, der.length(), nullptr, nullptr));
  if (!key || cursor != der.end()) {
    return vq::Err{key_failure(kind, "not a SubjectPublicKeyInfo")};
  }
  if (!is_usable_rsa_key(key.get())) {
    return vq::Err{key_failure(kind, "not an RSA key")};
  }
  return key;
}

CryptoResult<PkeyPtr> parse_private_key(std::string_view text) {
  if (auto utf8 = check_utf8(text); !utf8) {
    return vq::Err{std::move(utf8.error())};
  }
  constexpr auto kind = CryptoErrorKind::Pkcs8;
  PemDer der;
  if (!der.read(text, kPrivateLabel)) {
    return vq::Err{key_failure(kind, "not a PRIVATE KEY PEM text")};
  }
  // Checking the structure first keeps anything encrypted away from the decoder, which could ask
  // for a password.
  const unsigned char* cursor = der.begin();
  const Pkcs8InfoPtr info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, der.length()));
  if (!info || cursor != der.end()) {
    return vq::Err{key_failure(kind, "not a PKCS#8 PrivateKeyInfo")};
  }
  // Decoding the checked DER directly is about three times faster than EVP_PKCS82PKEY.
  EVP_PKEY* decoded = nullptr;
  const DecoderCtxPtr decoder(OSSL_DECODER_CTX_new_for_pkey(
      &decoded, "DER", "PrivateKeyInfo", "RSA", OSSL_KEYMGMT_SELECT_KEYPAIR, nullptr, nullptr));
  cursor = der.begin();
  auto left = static_cast<std::size_t>(der.length());
  if (!decoder || OSSL_DECODER_from_data(decoder.get(), &cursor, &left) != 1) {
    return vq::Err{key_failure(kind, "not an RSA key")};
  }
  PkeyPtr key(decoded);
  if (!is_usable_rsa_key(key.get())) {
    return vq::Err{key_failure(kind, "not an RSA key")};
  }
  return key;
}

CryptoResult<std::vector<PkeyPtr>> parse_private_keys(const std::vector<std::string>& texts) {
  std::vector<PkeyPtr> keys;
  keys.reserve(texts.size());
  for (const std::string& text : texts) {
    auto key = parse_private_key(text);
    if (!key) {
      return vq::Err{std::move(key.error())};
    }
    keys.push_back(std::move(*key));
  }
  return keys;
}

CryptoResult<std::string> write_private_key_pem(EVP_PKEY* key) {
  // A secure-memory BIO wipes its buffer whenever it grows or is freed; the final buffer is also
  // wiped here before the BIO lets go of it.
  BioPtr bio(BIO_new(BIO_s_secmem()));
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return vq::Err{key_failure(CryptoErrorKind::Pkcs8, "cannot encode the private key")};
  }
  BUF_MEM* memory = bio_memory(bio.get());
  std::string text(memory->data, memory->length);
  OPENSSL_cleanse(memory->data, memory->max);
  return text;
}

CryptoResult<std::string> write_public_key_pem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1) {
    return vq::Err{key_failure(CryptoErrorKind::Spki, "cannot encode the public key")};
  }
  const BUF_MEM* memory = bio_memory(bio.get());
  return std::string(memory->data, memory->length);
}

std::size_t modulus_size(EVP_PKEY* key) {
  return (static_cast<std::size_t>(EVP_PKEY_get_bits(key)) + 7) / 8;
}

CryptoResult<std::string> public_key_from_private_key(const std::string& private_key) {
  auto key = parse_private_key(private_key);
  if (!key) {
    return vq::Err{std::move(key.error())};
  }
  return write_public_key_pem(key->get());
}

}  // namespace crypto
