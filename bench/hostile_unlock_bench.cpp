// Unlocking files that none of the user's keys opens, through the use case as the program runs it:
// a 64 MiB file whose 200 wrapped keys all unwrap with the user's key to content keys that fail
// the tag (anyone with the published public key can make one), next to an honest 64 MiB file;
// and a small file that none of 1,000 stored keys opens, whose time per stored key is the cost of
// reading and trying one key.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "adapters/key_adapters.hpp"
#include "crypto.hpp"
#include "gateway/item_gateway.hpp"
#include "gateway/key_gateway.hpp"
#include "locked_data.hpp"
#include "support/temp_dir.hpp"
#include "usecase/decrypt_file_use_case.hpp"

namespace {

// A folder of its own for the benchmark's files, removed at the end.
using BenchFolder = vq::testing::TempDir;

namespace fs = std::filesystem;

constexpr std::size_t kContentSize = std::size_t{64} << 20;
constexpr std::size_t kHostileKeys = 200;
constexpr std::size_t kStoredKeys = 1000;
// Distinct key pairs behind the 1,000 stored keys: each stored key is read and tried on its own,
// so copies cost what distinct keys cost, and generating 1,000 pairs would take minutes.
constexpr int kDistinctPairs = 8;

// The key list's protection is not what is measured.
class PlainProtection : public vq::DataProtection {
 public:
  vq::Result<vq::ProtectedBlob, std::string> protect(std::string_view plain) override {
    return vq::ProtectedBlob(plain.begin(), plain.end());
  }
  vq::Result<std::string, std::string> unprotect(const vq::ProtectedBlob& blob) override {
    return std::string(blob.begin(), blob.end());
  }
};

const std::vector<vq::Key>& key_pairs() {
  static const std::vector<vq::Key> keys = [] {
    std::vector<vq::Key> made;
    for (int i = 0; i <= kDistinctPairs; ++i) {
      made.push_back(vq::Key::generate("bench " + std::to_string(i), std::nullopt).value());
    }
    return made;
  }();
  return keys;
}

std::string public_key_of(const vq::Key& key) {
  return vq::key_address_from_key(key).value().public_key;
}

void write_file(const fs::path& path, const crypto::Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

crypto::Bytes content(std::size_t size) {
  crypto::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
  }
  return bytes;
}

// An honest file for `public_key`, with its one wrapped key replaced by `count` wrapped keys of
// other content keys.
crypto::Bytes hostile(const crypto::Bytes& honest, const std::string& public_key,
                      std::size_t count) {
  constexpr std::size_t kFixed = 4 + 4 + 12 + 16;
  constexpr std::size_t kWrapped = 256;
  crypto::Bytes out(honest.begin(), honest.begin() + kFixed);
  out[6] = static_cast<std::uint8_t>(count);
  out[7] = static_cast<std::uint8_t>(count >> 8);
  for (std::size_t i = 0; i < count; ++i) {
    std::array<std::uint8_t, 32> other_key{};
    other_key[0] = static_cast<std::uint8_t>(i + 1);
    other_key[1] = static_cast<std::uint8_t>((i + 1) >> 8);
    const auto wrapped = crypto::wrap_key(public_key, other_key).value();
    out.insert(out.end(), wrapped.begin(), wrapped.end());
  }
  out.insert(out.end(), honest.begin() + kFixed + kWrapped, honest.end());
  return out;
}

vq::KeyGateway gateway_with(const BenchFolder& folder, const std::vector<vq::Key>& keys) {
  auto gateway =
      vq::KeyGateway::load(folder / "keylist.json", std::make_shared<PlainProtection>()).value();
  vq::KeyMap map;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    vq::Key key = keys[i];
    key.id = std::to_string(i);
    map.emplace(key.id, std::move(key));
  }
  if (!gateway.import_key_map("u1", std::move(map))) {
    std::abort();
  }
  return gateway;
}

void unlock(benchmark::State& state, const vq::KeyGateway& gateway, const fs::path& locked,
            const fs::path& plain, bool opens) {
  const vq::DecryptFileUseCase use_case(gateway, vq::ItemGateway());
  for (auto _ : state) {
    const auto unlocked = use_case.execute({"u1", locked, plain});
    if (static_cast<bool>(unlocked) != opens) {
      state.SkipWithError(opens ? "the honest file did not open" : "the file opened");
      break;
    }
  }
}

void BM_UnlockHonest64MiB(benchmark::State& state) {
  const BenchFolder folder;
  const vq::Key& key = key_pairs().front();
  write_file(folder / "honest.vqst",
             crypto::encrypt(content(kContentSize), {public_key_of(key)}).value());
  unlock(state, gateway_with(folder, {key}), folder / "honest.vqst", folder / "plain", true);
}
BENCHMARK(BM_UnlockHonest64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_Unlock200WrappedKeysNoneOpening64MiB(benchmark::State& state) {
  const BenchFolder folder;
  const vq::Key& key = key_pairs().front();
  const std::string public_key = public_key_of(key);
  write_file(folder / "hostile.vqst",
             hostile(crypto::encrypt(content(kContentSize), {public_key}).value(), public_key,
                     kHostileKeys));
  unlock(state, gateway_with(folder, {key}), folder / "hostile.vqst", folder / "plain", false);
}
BENCHMARK(BM_Unlock200WrappedKeysNoneOpening64MiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

// Divide by 1,000 for the time per stored key.
void BM_UnlockWith1000StoredKeysNoneOpening(benchmark::State& state) {
  const BenchFolder folder;
  const std::vector<vq::Key>& pairs = key_pairs();
  std::vector<vq::Key> stored;
  for (std::size_t i = 0; i < kStoredKeys; ++i) {
    stored.push_back(pairs[i % kDistinctPairs]);
  }
  // Locked for the one pair that is not stored.
  write_file(folder / "stranger.vqst",
             crypto::encrypt(content(1024), {public_key_of(pairs.back())}).value());
  unlock(state, gateway_with(folder, stored), folder / "stranger.vqst", folder / "plain", false);
}
BENCHMARK(BM_UnlockWith1000StoredKeysNoneOpening)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
