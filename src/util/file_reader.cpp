#include "util/file_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/regular_file.hpp"

namespace vq {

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
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = ::read(fd_.get(), out.data() + filled, out.size() - filled);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Err{errno};
    }
    if (got == 0) {
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

bool FileReader::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  while (!out.empty()) {
    const ssize_t got = ::pread(fd_.get(), out.data(), out.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    out = out.subspan(static_cast<std::size_t>(got));
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace vq
