#include "key/chunked_stream_input.hpp"

#include <cstring>

namespace vq {

std::string_view ChunkedStreamInput::peek() {
  exhausted();
  return {buffer_.data() + position_, size_ - position_};
}

bool ChunkedStreamInput::exhausted() {
  if (position_ < size_) {
    return false;
  }
  refill();
  return size_ == 0;
}

void ChunkedStreamInput::refill() {
  position_ = 0;
  size_ = 0;
  if (stream_ended_) {
    return;
  }
  in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  if (in_.bad()) {
    read_failed_ = true;
    stream_ended_ = true;
    return;
  }
  size_ = static_cast<std::size_t>(in_.gcount());
  saw_nul_byte_ = saw_nul_byte_ || std::memchr(buffer_.data(), '\0', size_) != nullptr;
  // A short read sets failbit together with eofbit: the stream has ended, and what came is good.
  stream_ended_ = !in_;
}

}  // namespace vq
