// Locking and unlocking throughput for one RSA-2048 recipient, and key-pair generation.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "crypto.hpp"

namespace {

constexpr std::size_t kContentSize = std::size_t{256} << 20;

struct BenchKey {
  std::string private_key;
  std::string public_key;
};

const BenchKey& bench_key() {
  static const BenchKey key = [] {
    std::string private_key =
        crypto::generate_key("bench", std::nullopt, std::nullopt)->private_key;
    std::string public_key = *crypto::public_key_from_private_key(private_key);
    return BenchKey{std::move(private_key), std::move(public_key)};
  }();
  return key;
}

crypto::Bytes content() {
  crypto::Bytes plain(kContentSize);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    plain[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
  }
  return plain;
}

void BM_Encrypt(benchmark::State& state) {
  const BenchKey& key = bench_key();
  const crypto::Bytes plain = content();
  for (auto _ : state) {
    auto locked = crypto::encrypt(plain, {key.public_key});
    if (!locked) {
      state.SkipWithError("locking failed");
      break;
    }
    benchmark::DoNotOptimize(locked->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kContentSize));
}
BENCHMARK(BM_Encrypt)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Decrypt(benchmark::State& state) {
  const BenchKey& key = bench_key();
  const crypto::Bytes locked = crypto::encrypt(content(), {key.public_key}).value();
  for (auto _ : state) {
    auto opened = crypto::decrypt(locked, {key.private_key});
    if (!opened) {
      state.SkipWithError("unlocking failed");
      break;
    }
    benchmark::DoNotOptimize(opened->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kContentSize));
}
BENCHMARK(BM_Decrypt)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prime search takes a very different time from key to key: one key per run, median of many.
void BM_GenerateKey(benchmark::State& state) {
  for (auto _ : state) {
    auto key = crypto::generate_key("bench", std::nullopt, std::nullopt);
    if (!key) {
      state.SkipWithError("key generation failed");
      break;
    }
    benchmark::DoNotOptimize(key->id);
  }
}
BENCHMARK(BM_GenerateKey)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(30)
    ->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
