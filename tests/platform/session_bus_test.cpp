#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include "platform/secret_service_master_key.hpp"
#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "unique_fd.hpp"

namespace vq {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

enum class BusFile { none, socket, regular_file };

struct BusCase {
  const char* name;
  std::optional<std::string> address;
  bool runtime_dir_set;
  BusFile bus_file;
  bool expected;
};

void make_bus_file(const std::filesystem::path& path, BusFile kind, UniqueFd& socket_holder) {
  if (kind == BusFile::regular_file) {
    testing::write_text(path, "");
  } else if (kind == BusFile::socket) {
    socket_holder.reset(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(socket_holder.get(), reinterpret_cast<sockaddr*>(&address), sizeof address),
              0);
  }
}

// Only a bus that GLib finds without autolaunching one may be used.
TEST(SessionBus, IsConfiguredOnlyWithoutAutolaunch) {
  const BusCase cases[] = {
      {"address_set", "unix:path=/nonexistent/bus", false, BusFile::none, true},
      {"address_set_beside_runtime_socket", "unix:path=/x", true, BusFile::socket, true},
      {"runtime_dir_socket", std::nullopt, true, BusFile::socket, true},
      {"empty_address_runtime_socket", "", true, BusFile::socket, true},
      {"runtime_dir_without_bus", std::nullopt, true, BusFile::none, false},
      {"runtime_dir_bus_not_a_socket", std::nullopt, true, BusFile::regular_file, false},
      {"empty_address_no_runtime_dir", "", false, BusFile::none, false},
      {"nothing_set", std::nullopt, false, BusFile::none, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir runtime_dir;
    UniqueFd socket_holder;
    make_bus_file(runtime_dir / "bus", c.bus_file, socket_holder);
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime_dir_set
                                                   ? std::optional(runtime_dir.path().string())
                                                   : std::nullopt);
    EXPECT_EQ(session_bus_configured(), c.expected);
  }
}

}  // namespace
}  // namespace vq
