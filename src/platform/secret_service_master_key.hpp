#pragma once

// The preferred home of the master key: the Secret Service of the user's session (the login
// keyring), which seals it with the user's login credentials.

#include <optional>
#include <string>

#include "platform/master_key.hpp"
#include "result.hpp"

namespace vq {

// Whether a session bus can be reached without starting one. GLib would otherwise autolaunch a
// bus daemon that outlives the program, so without this the Secret Service is not tried.
bool session_bus_configured();

// The master key stored for `app_id`; nullopt when the service answers but holds none. Fails when
// the service cannot be reached, refuses, or holds a damaged value.
Result<std::optional<MasterKey>, std::string> lookup_secret_service_master_key(
    const std::string& app_id);

Result<void, std::string> store_secret_service_master_key(const std::string& app_id,
                                                          const MasterKey& key);

}  // namespace vq
