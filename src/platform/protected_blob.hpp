#pragma once

// The protected form of a value: marker(1) ‖ nonce(12) ‖ AES-256-GCM ciphertext ‖ tag(16). The
// marker names the backend that holds the master key, so a value always goes back to the key that
// sealed it whichever backend is preferred today.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data_protection.hpp"
#include "platform/master_key.hpp"
#include "result.hpp"

namespace vq {

enum class BlobMarker : std::uint8_t {
  secret_service = 0x01,
  key_file = 0x02,
};

inline constexpr std::size_t kBlobNonceSize = 12;
inline constexpr std::size_t kBlobTagSize = 16;
inline constexpr std::size_t kBlobOverhead = 1 + kBlobNonceSize + kBlobTagSize;

// The marker of a blob long enough to be opened; fails for a short blob or an unknown marker.
Result<BlobMarker, std::string> blob_marker(const ProtectedBlob& blob);

Result<ProtectedBlob, std::string> seal_blob(BlobMarker marker, const MasterKey& key,
                                             std::string_view plain);

// `blob` must have passed blob_marker().
Result<std::string, std::string> open_blob(const MasterKey& key, const ProtectedBlob& blob);

}  // namespace vq
