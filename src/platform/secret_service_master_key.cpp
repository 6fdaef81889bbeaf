#include "platform/secret_service_master_key.hpp"

#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "c_handle.hpp"
#include "util/base64.hpp"

namespace vq {
namespace {

// Long enough to type a keyring password into a prompt, short enough that a prompt nobody
// answers (or a service that never replies) does not hold the program forever.
constexpr std::chrono::seconds kServiceTimeout{60};

using Cancellable = CHandle<GCancellable, g_object_unref>;
using ErrorPtr = CHandle<GError, g_error_free>;
using SecretPassword = CHandle<gchar, secret_password_free>;

// Cancels `cancellable` when the timeout passes before this object goes.
class CancelAfterTimeout {
 public:
  explicit CancelAfterTimeout(GCancellable* cancellable)
      : timer_([this, cancellable] {
          std::unique_lock lock(mutex_);
          if (!finished_changed_.wait_for(lock, kServiceTimeout, [this] { return finished_; })) {
            g_cancellable_cancel(cancellable);
          }
        }) {}
  CancelAfterTimeout(const CancelAfterTimeout&) = delete;
  CancelAfterTimeout& operator=(const CancelAfterTimeout&) = delete;
  ~CancelAfterTimeout() {
    {
      const std::lock_guard lock(mutex_);
      finished_ = true;
    }
    finished_changed_.notify_one();
    timer_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable finished_changed_;
  bool finished_ = false;
  std::thread timer_;  // last, so that it starts after the members it uses
};

// Items are found by the application identifier alone; the schema name is the identifier too, so
// that keyring browsers show whose item it is.
SecretSchema schema_for(const std::string& app_id) {
  SecretSchema schema{};
  schema.name = app_id.c_str();
  schema.flags = SECRET_SCHEMA_NONE;
  schema.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

std::string failure_text(const char* what, const ErrorPtr& error) {
  std::string text = what;
  if (error && error->message != nullptr) {
    text += ": ";
    text += error->message;
  }
  return text;
}

}  // namespace

bool session_bus_configured() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
      address != nullptr && address[0] != '\0') {
    return true;
  }
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (runtime_dir == nullptr || runtime_dir[0] == '\0') {
    return false;
  }
  const std::string bus = std::string(runtime_dir) + "/bus";
  struct stat info {};
  return ::stat(bus.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

Result<std::optional<MasterKey>, std::string> lookup_secret_service_master_key(
    const std::string& app_id) {
  const SecretSchema schema = schema_for(app_id);
  const Cancellable cancellable(g_cancellable_new());
  GError* raw_error = nullptr;
  SecretPassword stored;
  {
    const CancelAfterTimeout timeout(cancellable.get());
    stored.reset(secret_password_lookup_nonpageable_sync(&schema, cancellable.get(), &raw_error,
                                                         "application", app_id.c_str(), nullptr));
  }
  const ErrorPtr error(raw_error);
  if (error) {
    return Err{failure_text("Secret Service lookup failed", error)};
  }
  if (!stored) {
    return std::optional<MasterKey>{};
  }
  auto bytes = base64_decode(stored.get());
  std::optional<MasterKey> key;
  if (bytes && bytes->size() == MasterKey::kSize) {
    key.emplace(std::span<const std::uint8_t, MasterKey::kSize>(bytes->data(), MasterKey::kSize));
  }
  if (bytes) {
    OPENSSL_cleanse(bytes->data(), bytes->size());
  }
  if (!key) {
    return Err{"the Secret Service holds a damaged master key"};
  }
  return key;
}

Result<void, std::string> store_secret_service_master_key(const std::string& app_id,
                                                          const MasterKey& key) {
  const SecretSchema schema = schema_for(app_id);
  const std::string label = app_id + " master key";
  std::string encoded = base64_encode(key.bytes());
  const Cancellable cancellable(g_cancellable_new());
  GError* raw_error = nullptr;
  gboolean stored = FALSE;
  {
    const CancelAfterTimeout timeout(cancellable.get());
    stored = secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                        encoded.c_str(), cancellable.get(), &raw_error,
                                        "application", app_id.c_str(), nullptr);
  }
  OPENSSL_cleanse(encoded.data(), encoded.size());
  const ErrorPtr error(raw_error);
  if (!stored) {
    return Err{failure_text("Secret Service refused the master key", error)};
  }
  return {};
}

}  // namespace vq
