#include "gateway/item_gateway.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>
#include <stdexcept>

#include "atomic_file.hpp"
#include "fd_io.hpp"
#include "util/regular_file.hpp"

namespace vq {
namespace {

namespace fs = std::filesystem;

// Locking builds the locked data in the content's own allocation, putting the fixed fields and
// the wrapped key (under 600 bytes for an RSA-4096 recipient) in front of the ciphertext. Without
// spare capacity the buffer would be reallocated and, for a moment, hold the whole content twice.
constexpr std::size_t kLockingHeadroom = 4096;

std::optional<crypto::Bytes> read_open_file(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return std::nullopt;
  }
  crypto::Bytes bytes;
  // Growing within the capacity neither moves nor zeroes anything (crypto::Bytes leaves new
  // bytes uninitialised), so reading into the reserved room costs nothing extra.
  bytes.reserve(static_cast<std::size_t>(info.st_size) + kLockingHeadroom);
  if (!read_rest(fd, bytes)) {
    return std::nullopt;
  }
  if (bytes.capacity() - bytes.size() < kLockingHeadroom) {  // the file grew after fstat
    bytes.reserve(bytes.size() + kLockingHeadroom);
  }
  return bytes;
}

std::optional<crypto::Bytes> read_whole_file(const fs::path& path) {
  const auto fd = open_regular_file(path, O_RDONLY);
  if (!fd) {
    return std::nullopt;
  }
  try {
    return read_open_file(fd->get());
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // a file larger than the memory there is
  } catch (const std::length_error&) {
    return std::nullopt;
  }
}

// Not flushed to the device: a plain copy (cp) does not do that either, and the old file stays
// whole until the rename.
constexpr AtomicWriteOptions kItemWriteOptions{
    .mode = 0666, .durable = false, .keep_existing_mode = true};

bool replace_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  return write_file_atomically(path, bytes, kItemWriteOptions).has_value();
}

Result<FileReader, std::string> open_reader(const fs::path& path, const char* failure) {
  auto reader = FileReader::open(path);
  if (!reader) {
    return Err{std::string(failure)};
  }
  return std::move(*reader);
}

Result<AtomicFileWriter, std::string> start_writer(const fs::path& path, const char* failure) {
  auto writer = AtomicFileWriter::create(path, kItemWriteOptions);
  if (!writer) {
    return Err{std::string(failure)};
  }
  return std::move(*writer);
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

Result<FileReader, std::string> ItemGateway::open_item(const fs::path& path) const {
  return open_reader(path, "failed to get item.");
}

Result<FileReader, std::string> ItemGateway::open_locked_item(const fs::path& path) const {
  return open_reader(path, "failed to get locked item.");
}

Result<AtomicFileWriter, std::string> ItemGateway::start_item(const fs::path& path) const {
  return start_writer(path, "failed to create item.");
}

Result<AtomicFileWriter, std::string> ItemGateway::start_locked_item(const fs::path& path) const {
  return start_writer(path, "failed to create locked item.");
}

}  // namespace vq
