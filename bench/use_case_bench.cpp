// Commands through the dispatch, in one process: creating a key (RSA-2048 generation and one save
// of the key list) and deriving a key address (a store lookup and the public key's text).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "command/invoke_handler.hpp"
#include "platform/user_data_protection.hpp"
#include "support/temp_dir.hpp"

namespace {

// A folder of its own for the benchmark's files, removed at the end.
using BenchFolder = vq::testing::TempDir;

class SilentEventSink : public vq::EventSink {
 public:
  vq::Result<void, std::string> emit(std::string_view, const nlohmann::json&) override {
    return {};
  }
};

class NoRevealer : public vq::FileRevealer {
 public:
  vq::Result<void, std::string> reveal(const std::string&) override { return {}; }
};

// The real protection, with its master key in a file of the bench folder (no keyring).
std::shared_ptr<vq::DataProtection> protection(const BenchFolder& folder) {
  return std::make_shared<vq::UserDataProtection>(
      "com.velquist.bench", vq::UserDataProtectionOptions{.key_file = folder.path() / "master.key",
                                                          .try_secret_service = false});
}

vq::CommandReply run(vq::DiContainer& container, const std::string& command, nlohmann::json args) {
  SilentEventSink window;
  NoRevealer revealer;
  return *vq::invoke_handler({command, std::move(args)}, container, window, revealer);
}

// Each creation starts from an empty store, so the save does not grow with the iterations.
void BM_InitKey(benchmark::State& state) {
  const BenchFolder folder;
  const auto shared_protection = protection(folder);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto container = vq::DiContainer::create_at(
        folder.path() / ("keylist-" + std::to_string(round++) + ".json"), shared_protection);
    state.ResumeTiming();
    if (!container || !run(*container, "init_key", {{"uid", "u1"}, {"ownerName", "Bench"}})) {
      state.SkipWithError("init_key failed");
      break;
    }
  }
}
BENCHMARK(BM_InitKey)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_GenerateKeyAddress(benchmark::State& state) {
  const BenchFolder folder;
  auto container = vq::DiContainer::create_at(folder.path() / "keylist.json", protection(folder));
  auto id = container ? run(*container, "init_key", {{"uid", "u1"}, {"ownerName", "Bench"}})
                      : vq::CommandReply(vq::Err{container.error()});
  if (!id) {
    state.SkipWithError("no key to derive from");
    return;
  }
  const nlohmann::json args{{"uid", "u1"}, {"keyId", nlohmann::json::parse(*id)}};
  for (auto _ : state) {
    auto address = run(*container, "generate_key_address", args);
    if (!address) {
      state.SkipWithError("generate_key_address failed");
      break;
    }
    benchmark::DoNotOptimize(address);
  }
}
BENCHMARK(BM_GenerateKeyAddress)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
