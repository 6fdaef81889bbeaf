#pragma once

// Reading an open regular file in pieces, front to back or at given offsets.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>

#include "result.hpp"
#include "unique_fd.hpp"

namespace vq {

class FileReader {
 public:
  // Opens `path` as open_regular_file does (a link is followed; anything but a regular file is
  // refused unread). Fails with the errno value.
  static Result<FileReader, int> open(const std::filesystem::path& path);

  // The size when the file was opened.
  std::uint64_t size() const { return size_; }

  // Fills `out` from the current position up to the end of the file: fewer bytes only at the end,
  // none once it is reached. Fails with the errno value.
  Result<std::size_t, int> read(std::span<std::uint8_t> out);

  // Reads on from the current position to the end of the file and drops the bytes: false when a
  // read fails. A stop ends it early; what it has not read then counts as readable.
  bool reads_to_end(const std::stop_token& stop);

  // Fills `out` with the bytes at `offset`; false when they cannot all be read.
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  FileReader(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
  UniqueFd fd_;
  std::uint64_t size_;
};

}  // namespace vq
