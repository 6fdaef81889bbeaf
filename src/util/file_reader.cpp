#include "util/file_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "fd_io.hpp"
#include "regular_file.hpp"

namespace vq {
namespace {

constexpr std::size_t kDropBufferSize = 256 * 1024;

}  // namespace

Result<FileReader, int> FileReader::open(const std::filesystem::path& path) {
  auto fd = open_regular_file(path, O_RDONLY);
  if (!fd) {
    return Err{fd.error()};
  }
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) {
    return Err{errno};
  }
  // Read once, front to back: the kernel may read further ahead.
  ::posix_fadvise(fd->get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return FileReader(std::move(*fd), static_cast<std::uint64_t>(info.st_size));
}

Result<std::size_t, int> FileReader::read(std::span<std::uint8_t> out) {
  return read_full(fd_.get(), out);
}

bool FileReader::reads_to_end(const std::stop_token& stop) {
  std::vector<std::uint8_t> buffer(kDropBufferSize);
  while (!stop.stop_requested()) {
    const auto got = read(buffer);
    if (!got) {
      return false;
    }
    if (*got == 0) {
      break;
    }
  }
  return true;
}

bool FileReader::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  return read_full_at(fd_.get(), offset, out);
}

}  // namespace vq
