// Writing and reading the key list file's text for a device with 100 users of 10 keys each.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "key/key_json.hpp"
#include "sample_key_maps.hpp"

namespace {

void BM_WriteKeyMaps(benchmark::State& state) {
  const vq::KeyMaps maps = vq::bench::device_key_maps();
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
  const std::string text = vq::write_key_maps_json(vq::bench::device_key_maps());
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
