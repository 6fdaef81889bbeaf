// Saving and loading the key store of a device with 100 users of 10 keys each, next to a raw
// write + fsync + rename of the same bytes: what the store adds on top of the disk.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "gateway/key_gateway.hpp"
#include "platform/user_data_protection.hpp"
#include "sample_key_maps.hpp"

namespace {

struct Device {
  std::filesystem::path folder;
  std::filesystem::path key_list;
  std::shared_ptr<vq::UserDataProtection> protection;
  std::string first_uid;

  Device() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vq-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    key_list = folder / "vqst" / "keylist.json";
    protection = std::make_shared<vq::UserDataProtection>(
        "com.velquist.bench", vq::UserDataProtectionOptions{.key_file = folder / "master.key",
                                                            .try_secret_service = false});
    auto gateway = vq::KeyGateway::load(key_list, protection).value();
    for (auto& [uid, key_map] : vq::bench::device_key_maps()) {
      first_uid = uid;
      (void)gateway.import_key_map(uid, key_map);
    }
  }
  ~Device() { std::filesystem::remove_all(folder); }
};

Device& device() {
  static Device instance;
  return instance;
}

void BM_SaveStore(benchmark::State& state) {
  auto gateway = vq::KeyGateway::load(device().key_list, device().protection).value();
  for (auto _ : state) {
    // Moving a user's keys onto the same id changes nothing but saves the whole store.
    if (!gateway.update_owner(device().first_uid, device().first_uid)) {
      state.SkipWithError("save failed");
    }
  }
}
BENCHMARK(BM_SaveStore)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RawWriteFsyncRename(benchmark::State& state) {
  std::ifstream in(device().key_list, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto target = device().folder / "raw.json";
  const auto temporary = device().folder / "raw.json.tmp";
  for (auto _ : state) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary.c_str(), target.c_str());
    const int folder = ::open(device().folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder);
    ::close(folder);
    if (!written) {
      state.SkipWithError("write failed");
    }
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_RawWriteFsyncRename)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadStore(benchmark::State& state) {
  for (auto _ : state) {
    auto gateway = vq::KeyGateway::load(device().key_list, device().protection);
    if (!gateway) {
      state.SkipWithError("load failed");
    }
    benchmark::DoNotOptimize(gateway);
  }
}
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
