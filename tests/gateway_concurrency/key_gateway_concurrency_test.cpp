#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "gateway/key_gateway.hpp"
#include "support/fake_protection.hpp"
#include "support/sample_keys.hpp"
#include "support/temp_dir.hpp"

namespace vq {
namespace {

constexpr int kThreads = 16;
constexpr int kCallsPerThread = 500;
constexpr int kKeysPerThread = 10;

Key thread_key(int thread, int call) {
  return testing::sample_key(std::to_string(thread) + "-" + std::to_string(call % kKeysPerThread),
                             "version " + std::to_string(call));
}

// Each thread mixes the four changing operations on user ids of its own, moving its map between
// two ids as it goes; afterwards the reloaded file must hold every thread's last changes.
TEST(KeyGatewayConcurrencyTest, EveryChangeFromManyThreadsReachesTheFile) {
  testing::TempDir dir;
  const auto path = dir / "vqst" / "keylist.json";
  auto protection = std::make_shared<testing::FakeProtection>();
  auto gateway = KeyGateway::load(path, protection);
  ASSERT_TRUE(gateway);

  std::vector<std::string> final_uid(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t, store = *gateway]() mutable {
      // Appended: GCC 12 warns (-Wrestrict) of the insert that "a" + std::to_string(t) makes.
      std::string uid = "a";
      uid += std::to_string(t);
      std::string other = "b";
      other += std::to_string(t);
      for (int call = 0; call < kCallsPerThread; ++call) {
        Result<void, std::string> result;
        switch (call % 4) {
          case 0:
            result = store.add_key(uid, thread_key(t, call));
            break;
          case 1:
            result = store.update_key(uid, thread_key(t, call));
            break;
          case 2: {
            Key key = thread_key(t, call);
            result = store.import_key_map(uid, {{key.id, key}});
            break;
          }
          case 3:
            result = store.update_owner(uid, other);
            std::swap(uid, other);
            break;
        }
        if (!result) {
          ADD_FAILURE() << "thread " << t << " call " << call << ": " << result.error();
          return;
        }
      }
      final_uid[t] = uid;
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }

  auto reloaded = KeyGateway::load(path, protection);
  ASSERT_TRUE(reloaded);
  for (int t = 0; t < kThreads; ++t) {
    KeyMap expected;
    for (int call = kCallsPerThread - 1; call >= 0; --call) {
      if (call % 4 != 3) {
        Key key = thread_key(t, call);
        expected.try_emplace(key.id, key);
      }
    }
    EXPECT_EQ(reloaded->get_key_map(final_uid[t]).value(), expected) << "thread " << t;
  }
}

}  // namespace
}  // namespace vq
