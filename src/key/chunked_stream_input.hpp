#pragma once

// Hands a parser the bytes of a stream one at a time through a fixed 8 KiB buffer, so that a
// large text is parsed while it is read and never held whole in memory.

#include <array>
#include <cstddef>
#include <istream>
#include <iterator>
#include <string_view>

namespace vq {

class ChunkedStreamInput {
 public:
  static constexpr std::size_t kChunkSize = 8192;

  // An input iterator over the stream's bytes; a default-made one is the end.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    Iterator() = default;
    explicit Iterator(ChunkedStreamInput* input) : input_(input) {}

    reference operator*() const { return input_->current(); }
    Iterator& operator++() {
      input_->advance();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      input_->advance();
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.at_end() == b.at_end();
    }

   private:
    bool at_end() const { return input_ == nullptr || input_->exhausted(); }

    ChunkedStreamInput* input_ = nullptr;
  };

  explicit ChunkedStreamInput(std::istream& in) : in_(in) {}
  ChunkedStreamInput(const ChunkedStreamInput&) = delete;
  ChunkedStreamInput& operator=(const ChunkedStreamInput&) = delete;

  Iterator begin() { return Iterator(this); }
  Iterator end() { return Iterator(); }

  // The bytes read but not yet consumed, reading the next chunk first when there are none.
  std::string_view peek();

  // Whether the stream reported an error; the bytes already handed out cannot be trusted then.
  bool read_failed() const { return read_failed_; }

  // Whether any chunk read so far held a NUL byte.
  bool saw_nul_byte() const { return saw_nul_byte_; }

 private:
  // Reads the next chunk when the current one is used up; true when nothing is left.
  bool exhausted();
  const char& current() const { return buffer_[position_]; }
  void advance() { ++position_; }
  void refill();

  std::istream& in_;
  std::array<char, kChunkSize> buffer_{};
  std::size_t size_ = 0;
  std::size_t position_ = 0;
  bool stream_ended_ = false;
  bool read_failed_ = false;
  bool saw_nul_byte_ = false;
};

}  // namespace vq
