#pragma once

// Locked data read from an open file where it lies.

#include "streaming.hpp"
#include "util/file_reader.hpp"

namespace vq {

class LockedFileSource final : public crypto::LockedSource {
 public:
  explicit LockedFileSource(const FileReader& file) : file_(file) {}

  std::uint64_t size() const override { return file_.size(); }
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    return file_.read_at(offset, out);
  }

 private:
  const FileReader& file_;
};

}  // namespace vq
