#include "platform/protected_blob.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vq {
namespace {

// Blobs as the key store has written them into users' key lists, sealed under fixed_key() by an
// earlier build. Whatever the sealing code becomes, these must still open.
struct StoredBlob {
  const char* name;
  BlobMarker marker;
  const char* hex;
  std::string plain;
};

const StoredBlob kStoredBlobs[] = {
    {"empty_value", BlobMarker::key_file,
     "02086a69419eb1243240c0630f81c58d38006fad94773fa053a3717bba", ""},
    {"private_key", BlobMarker::key_file,
     "026acc766616ecf574c0ab9405530fee6f68b25058304a22fc5dfab290ed06424dd94e1398ca49100c7bbda93b"
     "d08496a69554da72fd7b01b514363ebd62e6f6e0f81e04fc3116fcd65f7cc5445aef050cdbc6be9b856f451cc7"
     "a30f6ff384817bdb708096f82766a7da28cd",
     "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIA==\n-----END PRIVATE KEY-----\n"},
    {"secret_service_marker", BlobMarker::secret_service,
     "012f54999cd2f2992e86ed63b8d3c1d80e68f618349e097d235664bdb63f8def7d1e548fbdfb", "日本語"},
};

MasterKey fixed_key() {
  std::array<std::uint8_t, MasterKey::kSize> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(0x20 + i);
  }
  return MasterKey(bytes);
}

ProtectedBlob from_hex(const std::string& hex) {
  ProtectedBlob bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

TEST(ProtectedBlob, OpensBlobsThatEarlierBuildsSealed) {
  const MasterKey key = fixed_key();
  for (const auto& stored : kStoredBlobs) {
    SCOPED_TRACE(stored.name);
    const ProtectedBlob blob = from_hex(stored.hex);
    auto marker = blob_marker(blob);
    ASSERT_TRUE(marker) << marker.error();
    EXPECT_EQ(*marker, stored.marker);
    auto plain = open_blob(key, blob);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(*plain, stored.plain);
  }
}

TEST(ProtectedBlob, TheMarkerIsAuthenticated) {
  ProtectedBlob blob = from_hex(kStoredBlobs[1].hex);
  blob[0] = static_cast<std::uint8_t>(BlobMarker::secret_service);
  auto plain = open_blob(fixed_key(), blob);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "protected value failed authentication");
}

}  // namespace
}  // namespace vq
