#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "os_error.hpp"
#include "unique_fd.hpp"

namespace vq {
namespace {

Err<std::string> os_failure(int error_number) {
  return Err{os_error_text(error_number)};
}

std::string random_suffix() {
  std::uint64_t value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    value = static_cast<std::uint64_t>(::getpid()) ^ reinterpret_cast<std::uintptr_t>(&value);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The permission bits of the regular file at `path`, or nothing when the path is free or holds a
// symbolic link (the rename replaces the link itself). Anything else is not ours to replace.
// Whatever is swapped in after this look meets only the rename, which never opens or follows it.
Result<std::optional<mode_t>, std::string> replaceable_file_mode(
    const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      return std::optional<mode_t>();
    }
    return os_failure(errno);
  }
  if (S_ISLNK(info.st_mode)) {
    return std::optional<mode_t>();
  }
  if (S_ISREG(info.st_mode)) {
    return std::optional<mode_t>(info.st_mode & 07777);
  }
  return os_failure(S_ISDIR(info.st_mode) ? EISDIR : EEXIST);
}

// Creates a fresh temporary file beside `path`. Its name does not grow with the target's, so a
// target with the longest name the folder allows can be written too; the leading dot hides it
// from file managers while it exists.
Result<std::pair<UniqueFd, std::filesystem::path>, std::string> create_temporary(
    const std::filesystem::path& path, mode_t mode) {
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto temporary = folder / (".vq-" + random_suffix() + ".tmp");
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd) {
      return std::pair{std::move(fd), std::move(temporary)};
    }
    if (errno != EEXIST) {
      return os_failure(errno);
    }
  }
  return os_failure(EEXIST);
}

Result<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return os_failure(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void, std::string> sync_folder(const std::filesystem::path& path) {
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0) {
    return os_failure(errno);
  }
  return {};
}

Result<void, std::string> fill_and_replace(int fd, const std::filesystem::path& temporary,
                                           const std::filesystem::path& path,
                                           std::span<const std::uint8_t> bytes,
                                           std::optional<mode_t> kept_mode, bool durable) {
  if (kept_mode && ::fchmod(fd, *kept_mode) != 0) {
    return os_failure(errno);
  }
  if (auto written = write_all(fd, bytes); !written) {
    return written;
  }
  if (durable && ::fsync(fd) != 0) {
    return os_failure(errno);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return os_failure(errno);
  }
  return {};
}

}  // namespace

Result<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes,
                                                const AtomicWriteOptions& options) {
  auto existing_mode = replaceable_file_mode(path);
  if (!existing_mode) {
    return Err{std::move(existing_mode).error()};
  }
  auto created = create_temporary(path, options.mode);
  if (!created) {
    return Err{std::move(created).error()};
  }
  auto [fd, temporary] = std::move(*created);
  const auto kept_mode = options.keep_existing_mode ? *existing_mode : std::nullopt;
  auto replaced = fill_and_replace(fd.get(), temporary, path, bytes, kept_mode, options.durable);
  if (!replaced) {
    ::unlink(temporary.c_str());
    return replaced;
  }
  if (options.durable) {
    return sync_folder(path);
  }
  return {};
}

}  // namespace vq
