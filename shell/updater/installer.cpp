#include "shell/updater/installer.hpp"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "fd_io.hpp"
#include "os_error.hpp"
#include "shell/glib_ptr.hpp"
#include "unique_fd.hpp"

namespace vq::shell::updater {
namespace {

constexpr const char* kFallbackName = "velquist-installer";

void start_own_session(gpointer) {
  ::setsid();
}

Result<void, std::string> write_executable(const std::string& path,
                                           std::span<const std::uint8_t> bytes) {
  const UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (!fd) {
    return Err{"cannot write the installer: " + os_error_text(errno)};
  }
  // The umask may have taken bits away; the owner must be able to run it.
  if (!write_all(fd.get(), bytes) || ::fchmod(fd.get(), 0700) != 0 || ::fsync(fd.get()) != 0) {
    return Err{"cannot write the installer: " + os_error_text(errno)};
  }
  return {};
}

}  // namespace

std::string installer_name(const std::string& url) {
  const GUriPtr uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri) {
    return kFallbackName;
  }
  const std::string path = g_uri_get_path(uri.get());
  const std::string name = path.substr(path.rfind('/') + 1);
  const bool plain = !name.empty() && name.front() != '.' &&
                     std::all_of(name.begin(), name.end(), [](unsigned char c) {
                       return std::isalnum(c) != 0 || c == '.' || c == '-' || c == '_';
                     });
  return plain ? name : kFallbackName;
}

Result<std::string, std::string> start_installer(std::span<const std::uint8_t> installer,
                                                 const std::string& name,
                                                 const std::string& relaunch) {
  GErrorSlot folder_error;
  const GCharPtr folder(g_dir_make_tmp("velquist-update-XXXXXX", folder_error.out()));  // 0700
  if (!folder) {
    return Err{std::string("cannot make a folder for the installer: ") + folder_error.message()};
  }
  const std::string path = (std::filesystem::path(folder.get()) / name).string();
  if (auto written = write_executable(path, installer); !written) {
    ::unlink(path.c_str());
    ::rmdir(folder.get());
    return Err{std::move(written).error()};
  }
  const char* argv[] = {path.c_str(), "--passive",      "--update",
                        "--relaunch", relaunch.c_str(), nullptr};
  GErrorSlot spawn_error;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts it through an intermediate child, so the
  // installer outlives this program and is nobody's zombie. GLib closes every inherited file.
  if (!g_spawn_async(folder.get(), const_cast<char**>(argv), nullptr, G_SPAWN_STDIN_FROM_DEV_NULL,
                     start_own_session, nullptr, nullptr, spawn_error.out())) {
    return Err{std::string("cannot start the installer: ") + spawn_error.message()};
  }
  return path;
}

Result<std::string, std::string> running_program() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return Err{"cannot find the running program: " + os_error_text(error.value())};
  }
  return program.string();
}

}  // namespace vq::shell::updater
