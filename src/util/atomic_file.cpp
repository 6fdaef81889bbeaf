#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

// Creates a fresh temporary file beside `path`; the name starts with a dot so file managers hide
// it while it exists.
Result<std::pair<UniqueFd, std::filesystem::path>, std::string> create_temporary(
    const std::filesystem::path& path, mode_t mode) {
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = ".";
    name.append(path.filename().string()).append(".").append(random_suffix()).append(".tmp");
    auto temporary = folder / name;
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
                                           const AtomicWriteOptions& options) {
  if (options.keep_existing_mode) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(fd, existing.st_mode & 07777) != 0) {
      return os_failure(errno);
    }
  }
  if (auto written = write_all(fd, bytes); !written) {
    return written;
  }
  if (options.durable && ::fsync(fd) != 0) {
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
  auto created = create_temporary(path, options.mode);
  if (!created) {
    return Err{std::move(created).error()};
  }
  auto [fd, temporary] = std::move(*created);
  auto replaced = fill_and_replace(fd.get(), temporary, path, bytes, options);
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
