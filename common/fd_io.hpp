#pragma once

// Reads and writes on a file descriptor that carry on after a signal interrupts them (EINTR) and
// after short transfers. Failures leave errno telling why.

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "result.hpp"

namespace vq {

// One read(2) of up to `size` bytes, repeated while a signal interrupts it: the count read, 0 at
// the end, or -1 with errno set (EAGAIN included, for a descriptor that does not block).
ssize_t read_some(int fd, void* out, std::size_t size);

// Fills `out` from the current position up to the end of the file: fewer bytes only at the end.
// Fails with the errno value.
Result<std::size_t, int> read_full(int fd, std::span<std::uint8_t> out);

// Fills `out` with the bytes at `offset`; false when they cannot all be read (errno is 0 when the
// file ended first).
bool read_full_at(int fd, std::uint64_t offset, std::span<std::uint8_t> out);

// Writes all of `bytes`; false when a write fails.
bool write_all(int fd, std::span<const std::uint8_t> bytes);

// Writes all of `bytes` at `offset`, leaving the file position alone; false when a write fails.
bool write_all_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// No bound on what read_rest and read_to_end take.
inline constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();

// Appends the rest of the file to `out` (a contiguous byte container: std::string,
// std::vector<std::uint8_t>, ...), growing its capacity as needed. Room reserved beforehand is
// used first, so a caller that knows the size reads without reallocating. False when a read
// fails; `out` then ends after the bytes read so far. With a `limit`, no room is reserved for more
// than one byte past it, and a file that would take `out` past it fails with errno EFBIG.
template <class Buffer>
bool read_rest(int fd, Buffer& out, std::size_t limit = kWholeFile) {
  constexpr std::size_t kFirstRead = 64 * 1024;
  // The byte past the limit tells a file that ends there from one that goes on.
  const std::size_t room = limit == kWholeFile ? limit : limit + 1;
  std::size_t used = out.size();
  for (;;) {
    if (used >= room) {
      errno = EFBIG;
      return false;
    }
    if (used == out.capacity()) {
      out.reserve(std::min(room, std::max(2 * out.capacity(), used + kFirstRead)));
    }
    out.resize(std::min(out.capacity(), room));
    const ssize_t got = read_some(fd, out.data() + used, out.size() - used);
    if (got <= 0) {
      out.resize(used);
      return got == 0;
    }
    used += static_cast<std::size_t>(got);
  }
}

// Appends the rest of the file to `out` as read_rest does, with room for the file's size reserved
// first, so that a file that does not grow meanwhile is read without a copy. A file whose size
// already takes `out` past `limit` fails at once with errno EFBIG, before any room is reserved.
template <class Buffer>
bool read_to_end(int fd, Buffer& out, std::size_t limit = kWholeFile) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (out.size() > limit || size > limit - out.size()) {
      errno = EFBIG;
      return false;
    }
    // One byte more, for the read that finds the end.
    out.reserve(out.size() + static_cast<std::size_t>(size) + 1);
  }
  return read_rest(fd, out, limit);
}

}  // namespace vq
