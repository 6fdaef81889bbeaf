#pragma once

// A std::istream source that reads straight from a file descriptor, for parsers that take a
// stream. The descriptor stays the caller's.

#include <array>
#include <streambuf>

namespace vq {

class FdInputBuffer final : public std::streambuf {
 public:
  explicit FdInputBuffer(int fd) : fd_(fd) {}

  // Whether a read failed; the stream then just ends early, so a parser may have seen a prefix.
  bool read_failed() const { return read_failed_; }

 protected:
  int_type underflow() override;

 private:
  int fd_;
  bool read_failed_ = false;
  std::array<char, 8192> buffer_{};
};

}  // namespace vq
