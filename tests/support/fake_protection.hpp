#pragma once

#include <stdexcept>

#include "platform/data_protection.hpp"

namespace vq::testing {

// Reversible stand-in for the per-user protection: a marker byte and the text with every byte
// flipped, so a saved file never shows the plain text. `fail` and `throw_on_protect` inject faults.
class FakeProtection : public DataProtection {
 public:
  bool fail = false;
  bool throw_on_protect = false;

  Result<ProtectedBlob, std::string> protect(std::string_view plain) override {
    if (throw_on_protect) {
      throw std::runtime_error("injected fault");
    }
    if (fail) {
      return Err{"protection unavailable"};
    }
    ProtectedBlob blob{kMarker};
    for (char c : plain) {
      blob.push_back(static_cast<std::uint8_t>(~static_cast<std::uint8_t>(c)));
    }
    return blob;
  }

  Result<std::string, std::string> unprotect(const ProtectedBlob& blob) override {
    if (blob.empty() || blob.front() != kMarker) {
      return Err{"not ours"};
    }
    std::string plain;
    for (std::size_t i = 1; i < blob.size(); ++i) {
      plain.push_back(static_cast<char>(~blob[i]));
    }
    return plain;
  }

 private:
  static constexpr std::uint8_t kMarker = 0x7E;
};

}  // namespace vq::testing
