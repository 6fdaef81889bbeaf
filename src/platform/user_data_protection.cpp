#include "platform/user_data_protection.hpp"

#include "platform/config_dir.hpp"
#include "platform/key_file_master_key.hpp"
#include "platform/secret_service_master_key.hpp"

namespace vq {
namespace {

std::optional<std::filesystem::path> default_key_file() {
  auto folder = data_dir();
  if (!folder) {
    return std::nullopt;
  }
  return *folder / "vqst" / "master.key";
}

}  // namespace

UserDataProtection::UserDataProtection(std::string app_id, UserDataProtectionOptions options)
    : app_id_(std::move(app_id)),
      key_file_(options.key_file ? std::move(options.key_file) : default_key_file()),
      try_secret_service_(options.try_secret_service) {}

Result<ProtectedBlob, std::string> UserDataProtection::protect(std::string_view plain) {
  auto sealing = sealing_key();
  if (!sealing) {
    return Err{std::move(sealing.error())};
  }
  return seal_blob(sealing->marker, *sealing->key, plain);
}

Result<std::string, std::string> UserDataProtection::unprotect(const ProtectedBlob& blob) {
  auto marker = blob_marker(blob);
  if (!marker) {
    return Err{std::move(marker.error())};
  }
  auto key = opening_key(*marker);
  if (!key) {
    return Err{std::move(key.error())};
  }
  return open_blob(**key, blob);
}

Result<UserDataProtection::SealingKey, std::string> UserDataProtection::sealing_key() {
  const std::lock_guard lock(mutex_);
  if (secret_service_state_ == SecretServiceState::untried) {
    look_up_secret_service_key();
  }
  if (secret_service_state_ == SecretServiceState::holds_no_key) {
    create_secret_service_key();
  }
  if (secret_service_state_ == SecretServiceState::holds_key) {
    return SealingKey{BlobMarker::secret_service, &*secret_service_key_};
  }
  auto key = key_file_key(/*create=*/true);
  if (!key) {
    return Err{std::move(key.error())};
  }
  return SealingKey{BlobMarker::key_file, *key};
}

Result<const MasterKey*, std::string> UserDataProtection::opening_key(BlobMarker marker) {
  const std::lock_guard lock(mutex_);
  if (marker == BlobMarker::key_file) {
    return key_file_key(/*create=*/false);
  }
  if (secret_service_state_ == SecretServiceState::untried) {
    look_up_secret_service_key();
  }
  switch (secret_service_state_) {
    case SecretServiceState::holds_key:
      return &*secret_service_key_;
    case SecretServiceState::holds_no_key:
      return Err{"the Secret Service holds no master key"};
    default:
      return Err{secret_service_failure_};
  }
}

// Caller holds mutex_.
Result<const MasterKey*, std::string> UserDataProtection::key_file_key(bool create) {
  if (key_file_key_) {
    return &*key_file_key_;
  }
  if (!key_file_) {
    return Err{"no data folder for the master key file"};
  }
  auto key = create ? read_or_create_master_key_file(*key_file_) : read_master_key_file(*key_file_);
  if (!key) {
    return Err{std::move(key.error())};
  }
  key_file_key_.emplace(std::move(*key));
  return &*key_file_key_;
}

// Caller holds mutex_. A failure is remembered: one unreachable service must not cost a D-Bus
// timeout for every value.
void UserDataProtection::look_up_secret_service_key() {
  if (!try_secret_service_ || !session_bus_configured()) {
    secret_service_state_ = SecretServiceState::unavailable;
    secret_service_failure_ = "the Secret Service is not reachable";
    return;
  }
  auto key = lookup_secret_service_master_key(app_id_);
  if (!key) {
    secret_service_state_ = SecretServiceState::unavailable;
    secret_service_failure_ = std::move(key.error());
  } else if (!*key) {
    secret_service_state_ = SecretServiceState::holds_no_key;
  } else {
    secret_service_key_.emplace(std::move(**key));
    secret_service_state_ = SecretServiceState::holds_key;
  }
}

// Caller holds mutex_.
void UserDataProtection::create_secret_service_key() {
  auto key = MasterKey::generate();
  if (!key) {
    secret_service_state_ = SecretServiceState::unavailable;
    secret_service_failure_ = std::move(key.error());
    return;
  }
  if (auto stored = store_secret_service_master_key(app_id_, *key); !stored) {
    secret_service_state_ = SecretServiceState::unavailable;
    secret_service_failure_ = std::move(stored.error());
    return;
  }
  secret_service_key_.emplace(std::move(*key));
  secret_service_state_ = SecretServiceState::holds_key;
}

}  // namespace vq
