#include "shell/reveal.hpp"

#include <errno.h>
#include <gio/gio.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "c_handle.hpp"
#include "os_error.hpp"
#include "shell/glib_ptr.hpp"

namespace vq::shell {
namespace {

constexpr int kFileManagerTimeoutMs = 5000;

bool show_items(const std::string& uri) {
  GErrorSlot error;
  const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) {
    return false;
  }
  const char* const uris[] = {uri.c_str(), nullptr};
  GErrorSlot call_error;
  const GVariantPtr answer(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, call_error.out()));
  return static_cast<bool>(answer);
}

Result<void, std::string> open_folder(const std::filesystem::path& folder) {
  const GCharPtr uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
  if (!uri) {
    return Err{"cannot name " + folder.string() + " as a URI"};
  }
  GErrorSlot error;
  if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, error.out())) {
    return Err{std::string(error.message())};
  }
  return {};
}

}  // namespace

Result<void, std::string> reveal_in_file_manager(const std::string& path) {
  const CHandle<char, ::free> canonical(::realpath(path.c_str(), nullptr));
  if (!canonical) {
    return Err{os_error_text(errno)};
  }
  const GCharPtr uri(g_filename_to_uri(canonical.get(), nullptr, nullptr));
  if (uri && show_items(uri.get())) {
    return {};
  }
  return open_folder(std::filesystem::path(canonical.get()).parent_path());
}

}  // namespace vq::shell
