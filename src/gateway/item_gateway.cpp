#include "gateway/item_gateway.hpp"

#include <fcntl.h>

#include <new>
#include <stdexcept>

#include "atomic_file.hpp"
#include "fd_io.hpp"
#include "regular_file.hpp"

namespace vq {
namespace {

namespace fs = std::filesystem;

// Not flushed to the device: a plain copy (cp) does not do that either, and the old file stays
// whole until the rename.
constexpr AtomicWriteOptions kItemWriteOptions{
    .mode = 0666, .durable = false, .keep_existing_mode = true};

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

Result<crypto::Bytes, std::string> read_whole(const fs::path& path, const char* failure) {
  const auto fd = open_regular_file(path, O_RDONLY);
  if (!fd) {
    return Err{std::string(failure)};
  }
  crypto::Bytes bytes;
  try {
    if (read_to_end(fd->get(), bytes)) {
      return bytes;
    }
  } catch (const std::bad_alloc&) {  // a file larger than the memory there is
  } catch (const std::length_error&) {
  }
  return Err{std::string(failure)};
}

Result<void, std::string> write_whole(const fs::path& path, std::span<const std::uint8_t> bytes,
                                      const char* failure) {
  auto writer = start_writer(path, failure);
  if (!writer || !writer->write(bytes) || !writer->commit()) {
    return Err{std::string(failure)};
  }
  return {};
}

}  // namespace

Result<crypto::Bytes, std::string> ItemGateway::get_item(const fs::path& path) const {
  return read_whole(path, "failed to get item.");
}

Result<crypto::Bytes, std::string> ItemGateway::get_locked_item(const fs::path& path) const {
  return read_whole(path, "failed to get locked item.");
}

Result<void, std::string> ItemGateway::create_item(const fs::path& path,
                                                   std::span<const std::uint8_t> bytes) const {
  return write_whole(path, bytes, "failed to create item.");
}

Result<void, std::string> ItemGateway::create_locked_item(
    const fs::path& path, std::span<const std::uint8_t> bytes) const {
  return write_whole(path, bytes, "failed to create locked item.");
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
