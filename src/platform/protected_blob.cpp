#include "platform/protected_blob.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>

#include "os_random.hpp"

namespace vq {
namespace {

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

constexpr std::size_t kNonceOffset = 1;
constexpr std::size_t kCiphertextOffset = kNonceOffset + kBlobNonceSize;

}  // namespace

Result<BlobMarker, std::string> blob_marker(const ProtectedBlob& blob) {
  if (blob.size() < kBlobOverhead) {
    return Err{"protected value is too short"};
  }
  switch (static_cast<BlobMarker>(blob[0])) {
    case BlobMarker::secret_service:
    case BlobMarker::key_file:
      return static_cast<BlobMarker>(blob[0]);
  }
  return Err{"protected value has an unknown marker"};
}

Result<ProtectedBlob, std::string> seal_blob(BlobMarker marker, const MasterKey& key,
                                             std::string_view plain) {
  if (plain.size() > static_cast<std::size_t>(INT_MAX)) {
    return Err{"value is too large to protect"};
  }
  ProtectedBlob blob(kBlobOverhead + plain.size());
  blob[0] = static_cast<std::uint8_t>(marker);
  std::uint8_t* nonce = blob.data() + kNonceOffset;
  std::uint8_t* ciphertext = blob.data() + kCiphertextOffset;
  if (!fill_from_os_random({nonce, kBlobNonceSize})) {
    return Err{"the system random source failed"};
  }

  const CipherCtx ctx(EVP_CIPHER_CTX_new());
  int aad_written = 0;
  int written = 0;
  int final_written = 0;
  // The marker is authenticated too, so a value cannot be steered to the other backend's key.
  const bool ok =
      ctx &&
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes().data(), nonce) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &aad_written, blob.data(), 1) == 1 &&
      (plain.empty() || EVP_EncryptUpdate(ctx.get(), ciphertext, &written,
                                          reinterpret_cast<const unsigned char*>(plain.data()),
                                          static_cast<int>(plain.size())) == 1) &&
      EVP_EncryptFinal_ex(ctx.get(), ciphertext + written, &final_written) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kBlobTagSize),
                          ciphertext + plain.size()) == 1;
  if (!ok) {
    return Err{"encryption failed"};
  }
  return blob;
}

Result<std::string, std::string> open_blob(const MasterKey& key, const ProtectedBlob& blob) {
  const std::size_t ciphertext_size = blob.size() - kBlobOverhead;
  if (ciphertext_size > static_cast<std::size_t>(INT_MAX)) {
    return Err{"protected value is too large"};
  }
  const std::uint8_t* nonce = blob.data() + kNonceOffset;
  const std::uint8_t* ciphertext = blob.data() + kCiphertextOffset;
  // EVP takes the expected tag through a non-const pointer but only reads it.
  auto* tag = const_cast<std::uint8_t*>(ciphertext + ciphertext_size);

  std::string plain(ciphertext_size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  const CipherCtx ctx(EVP_CIPHER_CTX_new());
  int aad_written = 0;
  int written = 0;
  int final_written = 0;
  const bool ok =
      ctx &&
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes().data(), nonce) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &aad_written, blob.data(), 1) == 1 &&
      (ciphertext_size == 0 || EVP_DecryptUpdate(ctx.get(), out, &written, ciphertext,
                                                 static_cast<int>(ciphertext_size)) == 1) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kBlobTagSize), tag) ==
          1 &&
      EVP_DecryptFinal_ex(ctx.get(), out + written, &final_written) == 1;
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return Err{"protected value failed authentication"};
  }
  return plain;
}

}  // namespace vq
