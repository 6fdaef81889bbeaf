#include "gateway/item_gateway.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "unique_fd.hpp"
#include "util/atomic_file.hpp"

namespace vq {
namespace {

namespace fs = std::filesystem;

// Locking builds the locked data in the content's own allocation, putting the fixed fields and
// the wrapped key (under 600 bytes for an RSA-4096 recipient) in front of the ciphertext. Without
// spare capacity the buffer would be reallocated and, for a moment, hold the whole content twice.
constexpr std::size_t kLockingHeadroom = 4096;

// The kernel gives up on a chain of links at the same depth.
constexpr int kMaxLinkHops = 40;

std::optional<crypto::Bytes> read_open_file(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    return std::nullopt;
  }
  crypto::Bytes bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size) + kLockingHeadroom);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.capacity()) {
      // The file grew after fstat, or it is a special file that reports no size.
      bytes.reserve(2 * bytes.capacity());
    }
    // Growing within the capacity neither moves nor zeroes anything.
    bytes.resize(bytes.capacity());
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  if (bytes.capacity() - used < kLockingHeadroom) {
    bytes.reserve(used + kLockingHeadroom);
  }
  return bytes;
}

std::optional<crypto::Bytes> read_whole_file(const fs::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    return std::nullopt;
  }
  try {
    return read_open_file(fd.get());
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // a file larger than the memory there is
  } catch (const std::length_error&) {
    return std::nullopt;
  }
}

// Where the bytes for `path` belong: the file that a chain of symbolic links ends at, so the
// links stay as they are. A path with nothing at it is itself the place.
std::optional<fs::path> link_target(fs::path path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return path;
    }
    std::error_code error;
    fs::path target = fs::read_symlink(path, error);
    if (error) {
      return std::nullopt;
    }
    path = target.is_absolute() ? std::move(target) : path.parent_path() / target;
  }
  return std::nullopt;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// A device or a pipe cannot be swapped for a new file without destroying it; it takes the bytes
// the way any program writes to it.
bool write_into_special_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  return fd && write_all(fd.get(), bytes);
}

bool replace_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  const auto target = link_target(path);
  if (!target) {
    return false;
  }
  struct stat info {};
  if (::stat(target->c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return write_into_special_file(*target, bytes);
  }
  // Not flushed to the device: a plain copy (cp) does not do that either, and the old file stays
  // whole until the rename.
  const AtomicWriteOptions options{.mode = 0666, .durable = false, .keep_existing_mode = true};
  return write_file_atomically(*target, bytes, options).has_value();
}

}  // namespace

Result<crypto::Bytes, std::string> ItemGateway::get_item(const fs::path& path) const {
  auto bytes = read_whole_file(path);
  if (!bytes) {
    return Err{"failed to get item."};
  }
  return std::move(*bytes);
}

Result<crypto::Bytes, std::string> ItemGateway::get_locked_item(const fs::path& path) const {
  auto bytes = read_whole_file(path);
  if (!bytes) {
    return Err{"failed to get locked item."};
  }
  return std::move(*bytes);
}

Result<void, std::string> ItemGateway::create_item(const fs::path& path,
                                                   std::span<const std::uint8_t> bytes) const {
  if (!replace_file(path, bytes)) {
    return Err{"failed to create item."};
  }
  return {};
}

Result<void, std::string> ItemGateway::create_locked_item(
    const fs::path& path, std::span<const std::uint8_t> bytes) const {
  if (!replace_file(path, bytes)) {
    return Err{"failed to create locked item."};
  }
  return {};
}

}  // namespace vq
