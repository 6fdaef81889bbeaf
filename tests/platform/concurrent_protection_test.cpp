#include <gtest/gtest.h>

#include <thread>

#include "platform/user_data_protection.hpp"
#include "support/temp_dir.hpp"

namespace vq {
namespace {

constexpr int kThreads = 8;
constexpr int kValuesPerThread = 40;

std::string value_text(int thread, int index) {
  return "-----BEGIN PRIVATE KEY-----\n" + std::to_string(thread) + ":" + std::to_string(index) +
         std::string(200, 'q') + "\n-----END PRIVATE KEY-----\n";
}

UserDataProtectionOptions key_file_only(const std::filesystem::path& key_file) {
  return {.key_file = key_file, .try_secret_service = false};
}

// Each thread protects and reads back its own values through `protection_for(thread)`, all
// starting together so that the first ones race to create the key. Returns every blob made.
template <class ProtectionFor>
std::vector<std::vector<ProtectedBlob>> protect_from_threads(ProtectionFor protection_for) {
  std::vector<std::vector<ProtectedBlob>> blobs(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      DataProtection& protection = protection_for(t);
      for (int i = 0; i < kValuesPerThread; ++i) {
        auto blob = protection.protect(value_text(t, i));
        ASSERT_TRUE(blob) << blob.error();
        auto plain = protection.unprotect(*blob);
        ASSERT_TRUE(plain) << plain.error();
        EXPECT_EQ(*plain, value_text(t, i));
        blobs[t].push_back(std::move(*blob));
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  return blobs;
}

// All blobs must open in a later process, i.e. with the one key that ended up in the file.
void expect_all_open_with_the_kept_key(const std::filesystem::path& key_file,
                                       const std::vector<std::vector<ProtectedBlob>>& blobs) {
  UserDataProtection later("dev.velquist.test", key_file_only(key_file));
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(blobs[t].size(), static_cast<std::size_t>(kValuesPerThread));
    for (int i = 0; i < kValuesPerThread; ++i) {
      auto plain = later.unprotect(blobs[t][i]);
      ASSERT_TRUE(plain) << plain.error();
      EXPECT_EQ(*plain, value_text(t, i));
    }
  }
}

TEST(ConcurrentProtection, OneInstanceSharedByThreads) {
  const testing::TempDir dir;
  const auto key_file = dir / "master.key";
  UserDataProtection shared("dev.velquist.test", key_file_only(key_file));
  auto blobs = protect_from_threads([&](int) -> DataProtection& { return shared; });
  expect_all_open_with_the_kept_key(key_file, blobs);
}

// Separate instances stand in for separate processes creating the key file at once.
TEST(ConcurrentProtection, InstancesRacingToCreateTheKeyFile) {
  const testing::TempDir dir;
  const auto key_file = dir / "master.key";
  std::vector<std::unique_ptr<UserDataProtection>> instances;
  for (int t = 0; t < kThreads; ++t) {
    instances.push_back(
        std::make_unique<UserDataProtection>("dev.velquist.test", key_file_only(key_file)));
  }
  auto blobs = protect_from_threads([&](int t) -> DataProtection& { return *instances[t]; });
  expect_all_open_with_the_kept_key(key_file, blobs);
}

}  // namespace
}  // namespace vq
