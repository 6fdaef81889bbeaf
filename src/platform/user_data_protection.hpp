#pragma once

// DataProtection for the current user: values are sealed with AES-256-GCM under a per-user master
// key, kept by the Secret Service when one answers and in a private key file otherwise.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/data_protection.hpp"
#include "platform/master_key.hpp"
#include "platform/protected_blob.hpp"

namespace vq {

struct UserDataProtectionOptions {
  // Where the fallback key file lives; by default <data_dir>/vqst/master.key.
  std::optional<std::filesystem::path> key_file;
  // False keeps the Secret Service out entirely, for callers that must not touch the keyring.
  bool try_secret_service = true;
};

// Safe to share between threads. Each master key is fetched once and then kept in memory, so
// protecting many values costs one keyring round trip in all.
class UserDataProtection final : public DataProtection {
 public:
  explicit UserDataProtection(std::string app_id, UserDataProtectionOptions options = {});

  Result<ProtectedBlob, std::string> protect(std::string_view plain) override;
  Result<std::string, std::string> unprotect(const ProtectedBlob& blob) override;

 private:
  struct SealingKey {
    BlobMarker marker;
    const MasterKey* key;
  };
  enum class SecretServiceState { untried, holds_key, holds_no_key, unavailable };

  // Each returns a key that stays valid, unchanged, for the life of this object.
  Result<SealingKey, std::string> sealing_key();
  Result<const MasterKey*, std::string> opening_key(BlobMarker marker);
  Result<const MasterKey*, std::string> key_file_key(bool create);
  void look_up_secret_service_key();
  void create_secret_service_key();

  const std::string app_id_;
  const std::optional<std::filesystem::path> key_file_;
  const bool try_secret_service_;

  std::mutex mutex_;
  SecretServiceState secret_service_state_ = SecretServiceState::untried;
  std::string secret_service_failure_;
  std::optional<MasterKey> secret_service_key_;
  std::optional<MasterKey> key_file_key_;
};

}  // namespace vq
