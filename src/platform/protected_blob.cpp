#include "platform/protected_blob.hpp"

#include <algorithm>
#include <span>

#include "aes_gcm.hpp"
#include "os_random.hpp"

namespace vq {
namespace {

static_assert(kBlobNonceSize == crypto::kNonceSize && kBlobTagSize == crypto::kTagSize);

constexpr std::size_t kNonceOffset = 1;
constexpr std::size_t kCiphertextOffset = kNonceOffset + kBlobNonceSize;

// The marker is authenticated too, so a value cannot be steered to the other backend's key.
std::span<const std::uint8_t> marker_of(const ProtectedBlob& blob) {
  return std::span(blob).first(1);
}

crypto::Nonce nonce_of(const ProtectedBlob& blob) {
  crypto::Nonce nonce;
  std::copy_n(blob.begin() + kNonceOffset, nonce.size(), nonce.begin());
  return nonce;
}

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
  ProtectedBlob blob(kBlobOverhead + plain.size());
  blob[0] = static_cast<std::uint8_t>(marker);
  if (!fill_from_os_random(std::span(blob).subspan(kNonceOffset, kBlobNonceSize))) {
    return Err{"the system random source failed"};
  }
  auto tag = crypto::gcm_seal(key.bytes(), nonce_of(blob), marker_of(blob),
                              {reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()},
                              std::span(blob).subspan(kCiphertextOffset, plain.size()));
  if (!tag) {
    return Err{"encryption failed"};
  }
  std::copy(tag->begin(), tag->end(), blob.end() - kBlobTagSize);
  return blob;
}

Result<std::string, std::string> open_blob(const MasterKey& key, const ProtectedBlob& blob) {
  const auto ciphertext = std::span(blob).subspan(kCiphertextOffset, blob.size() - kBlobOverhead);
  crypto::Tag tag;
  std::copy(blob.end() - kBlobTagSize, blob.end(), tag.begin());
  std::string plain(ciphertext.size(), '\0');
  auto opened = crypto::gcm_open(key.bytes(), nonce_of(blob), marker_of(blob), ciphertext, tag,
                                 {reinterpret_cast<std::uint8_t*>(plain.data()), plain.size()});
  if (!opened) {
    return Err{"protected value failed authentication"};
  }
  return plain;
}

}  // namespace vq
