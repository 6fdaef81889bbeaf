#pragma once

// A 256-bit per-user master key. It never leaves memory except through its backend's store and
// is wiped when it goes.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "result.hpp"

namespace vq {

class MasterKey {
 public:
  static constexpr std::size_t kSize = 32;

  static Result<MasterKey, std::string> generate();
  explicit MasterKey(std::span<const std::uint8_t, kSize> bytes);

  MasterKey(MasterKey&& other) noexcept;
  MasterKey& operator=(MasterKey&&) = delete;
  MasterKey(const MasterKey&) = delete;
  MasterKey& operator=(const MasterKey&) = delete;
  ~MasterKey();

  std::span<const std::uint8_t, kSize> bytes() const { return bytes_; }

 private:
  MasterKey() = default;

  std::array<std::uint8_t, kSize> bytes_{};
};

}  // namespace vq
