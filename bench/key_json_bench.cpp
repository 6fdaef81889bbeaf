// Writing and reading the key list file's text for a device with 100 users of 10 keys each.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "key/key_json.hpp"

namespace {

// A text shaped like a 2048-bit PKCS#8 private key in PEM form: 26 lines of 64 base64
// characters between the armour lines, about 1700 bytes.
std::string pem_like(int seed) {
  static constexpr std::string_view kBase64 =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string pem = "-----BEGIN PRIVATE KEY-----\n";
  for (int line = 0; line < 26; ++line) {
    for (int i = 0; i < 64; ++i) {
      pem += kBase64[static_cast<std::size_t>(seed * 131 + line * 17 + i * 7) % kBase64.size()];
    }
    pem += '\n';
  }
  pem += "-----END PRIVATE KEY-----\n";
  return pem;
}

vq::KeyMaps device_key_maps() {
  vq::KeyMaps maps;
  int seed = 0;
  for (int user = 0; user < 100; ++user) {
    vq::KeyMap& map = maps["user-" + std::to_string(user) + "-aZ3kQ9pLx2"];
    for (int k = 0; k < 10; ++k, ++seed) {
      const std::string id = std::to_string(1000000000000000000ull + 7919ull * seed);
      map.emplace(id, vq::Key{.id = id,
                              .private_key = pem_like(seed),
                              .owner_name = "Owner " + std::to_string(user),
                              .email = "owner" + std::to_string(user) + "@example.com",
                              .key_name = "Owner " + std::to_string(user),
                              .expires_at = std::nullopt});
    }
  }
  return maps;
}

void BM_WriteKeyMaps(benchmark::State& state) {
  const vq::KeyMaps maps = device_key_maps();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = vq::write_key_maps_json(maps);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteKeyMaps)->Unit(benchmark::kMillisecond);

void BM_ReadKeyMapsFromSlice(benchmark::State& state) {
  const std::string text = vq::write_key_maps_json(device_key_maps());
  for (auto _ : state) {
    auto maps = vq::read_key_maps_from_slice(text);
    if (!maps) {
      state.SkipWithError(maps.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(maps);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadKeyMapsFromSlice)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
