#pragma once

// Per-user protection of secrets at rest: only the same user on the same machine can turn a
// protected blob back into its plain bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "result.hpp"

namespace vq {

using ProtectedBlob = std::vector<std::uint8_t>;

class DataProtection {
 public:
  virtual ~DataProtection() = default;
  virtual Result<ProtectedBlob, std::string> protect(std::string_view plain) = 0;
  virtual Result<std::string, std::string> unprotect(const ProtectedBlob& blob) = 0;
};

}  // namespace vq
