// Feeds arbitrary bytes to the three key record readers. None may crash or leak, and whatever a
// reader accepts must read back equal once written out again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "key/key_json.hpp"

namespace {

void check_key_maps(std::string_view text) {
  const auto maps = vq::read_key_maps_from_slice(text);
  if (!maps) {
    return;
  }
  const auto again = vq::read_key_maps_from_slice(vq::write_key_maps_json(*maps));
  if (!again || *again != *maps) {
    std::abort();
  }
}

void check_key_map(std::string_view text) {
  std::istringstream in{std::string(text)};
  const auto map = vq::read_key_map_from_reader(in);
  if (!map) {
    return;
  }
  std::istringstream written(vq::write_key_map_json(*map));
  const auto again = vq::read_key_map_from_reader(written);
  if (!again || *again != *map) {
    std::abort();
  }
}

void check_key_value(std::string_view text) {
  const auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    return;
  }
  const auto key = vq::read_key_from_value(value);
  if (!key) {
    return;
  }
  std::string written;
  vq::write_key_json(written, *key);
  const auto again = vq::read_key_from_value(nlohmann::json::parse(written, nullptr, false));
  if (!again || *again != *key) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_key_maps(text);
  check_key_map(text);
  check_key_value(text);
  return 0;
}
