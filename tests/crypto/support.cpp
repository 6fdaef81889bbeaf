#include "support.hpp"

#include <gtest/gtest.h>
#include <openssl/encoder.h>
#include <openssl/pem.h>

#include <array>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "crypto.hpp"
#include "openssl_handles.hpp"

namespace crypto::testing {
namespace {

std::string bio_text(BIO* bio) {
  BUF_MEM* memory = nullptr;
  BIO_get_mem_ptr(bio, &memory);
  return std::string(memory->data, memory->length);
}

KeyPair encode_pair(EVP_PKEY* key) {
  BioPtr private_bio(BIO_new(BIO_s_mem()));
  BioPtr public_bio(BIO_new(BIO_s_mem()));
  if (PEM_write_bio_PrivateKey(private_bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) !=
          1 ||
      PEM_write_bio_PUBKEY(public_bio.get(), key) != 1) {
    throw std::runtime_error("cannot encode a test key");
  }
  return KeyPair{bio_text(private_bio.get()), bio_text(public_bio.get())};
}

KeyPair generate_with_openssl(const char* type, const char* bits_or_curve) {
  PkeyPtr key = std::string_view(type) == "RSA"
                    ? PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA",
                                                static_cast<size_t>(std::stoul(bits_or_curve))))
                    : PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", bits_or_curve));
  if (!key) {
    throw std::runtime_error("cannot generate a test key");
  }
  return encode_pair(key.get());
}

KeyPair generate_2048() {
  auto generated = generate_key("test", std::nullopt, std::nullopt);
  auto public_key = public_key_from_private_key(generated.value().private_key);
  return KeyPair{generated->private_key, public_key.value()};
}

PkeyPtr read_private(const std::string& text) {
  BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  return PkeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

std::string encode_type_specific(int selection) {
  PkeyPtr key = read_private(rsa_2048(0).private_key);
  using EncoderPtr = vq::CHandle<OSSL_ENCODER_CTX, OSSL_ENCODER_CTX_free>;
  EncoderPtr encoder(
      OSSL_ENCODER_CTX_new_for_pkey(key.get(), selection, "PEM", "type-specific", nullptr));
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!encoder || OSSL_ENCODER_to_bio(encoder.get(), bio.get()) != 1) {
    throw std::runtime_error("cannot encode a test key");
  }
  return bio_text(bio.get());
}

}  // namespace

const KeyPair& rsa_2048(int index) {
  static std::array<std::once_flag, 3> once;
  static std::array<KeyPair, 3> pairs;
  std::call_once(once.at(static_cast<std::size_t>(index)),
                 [&] { pairs.at(static_cast<std::size_t>(index)) = generate_2048(); });
  return pairs.at(static_cast<std::size_t>(index));
}

const KeyPair& rsa_1024() {
  static const KeyPair pair = generate_with_openssl("RSA", "1024");
  return pair;
}

const KeyPair& rsa_512() {
  static const KeyPair pair = generate_with_openssl("RSA", "512");
  return pair;
}

const KeyPair& ec_p256() {
  static const KeyPair pair = generate_with_openssl("EC", "P-256");
  return pair;
}

std::string pkcs1_private_text() {
  return encode_type_specific(OSSL_KEYMGMT_SELECT_KEYPAIR);
}

std::string pkcs1_public_text() {
  return encode_type_specific(OSSL_KEYMGMT_SELECT_PUBLIC_KEY);
}

std::string encrypted_pkcs8_text() {
  PkeyPtr key = read_private(rsa_2048(0).private_key);
  BioPtr bio(BIO_new(BIO_s_mem()));
  char password[] = "secret";
  if (PEM_write_bio_PKCS8PrivateKey(bio.get(), key.get(), EVP_aes_256_cbc(), password,
                                    sizeof password - 1, nullptr, nullptr) != 1) {
    throw std::runtime_error("cannot encode a test key");
  }
  return bio_text(bio.get());
}

Bytes locked(const Bytes& plain, const std::vector<std::string>& public_keys) {
  auto result = encrypt(plain, public_keys);
  EXPECT_TRUE(result) << "locking failed";
  return result ? std::move(*result) : Bytes{};
}

Bytes to_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes patterned(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  }
  return bytes;
}

}  // namespace crypto::testing

namespace crypto {

std::ostream& operator<<(std::ostream& out, CryptoErrorKind kind) {
  constexpr std::array names{"Rsa", "Pkcs8", "Spki", "Utf8", "Aead", "Decrypt", "Header", "Read"};
  return out << names.at(static_cast<std::size_t>(kind));
}

}  // namespace crypto
