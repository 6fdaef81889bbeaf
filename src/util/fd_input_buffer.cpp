#include "util/fd_input_buffer.hpp"

#include "fd_io.hpp"

namespace vq {

FdInputBuffer::int_type FdInputBuffer::underflow() {
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  const ssize_t got = read_some(fd_, buffer_.data(), buffer_.size());
  if (got <= 0) {
    read_failed_ = got < 0;
    return traits_type::eof();
  }
  setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
  return traits_type::to_int_type(*gptr());
}

}  // namespace vq
