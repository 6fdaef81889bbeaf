#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace vq::testing {

// Bytes that this process has handed to write calls so far (all its threads), as /proc counts
// them; 0 when the kernel does not count.
inline std::uint64_t bytes_written_so_far() {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);) {
    if (line.rfind("wchar:", 0) == 0) {
      return std::stoull(line.substr(6));
    }
  }
  return 0;
}

}  // namespace vq::testing
