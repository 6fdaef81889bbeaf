#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "gateway/key_gateway.hpp"
#include "support/child_process.hpp"
#include "support/fake_protection.hpp"
#include "support/files.hpp"
#include "support/sample_keys.hpp"
#include "support/temp_dir.hpp"

namespace vq {
namespace {

using testing::FakeProtection;
using testing::read_text;
using testing::sample_key;
using testing::TempDir;

// The store after n completed additions in the crash loop below.
KeyMap first_keys(std::size_t n) {
  KeyMap map;
  for (std::size_t i = 1; i <= n; ++i) {
    map.emplace(std::to_string(i), sample_key(std::to_string(i)));
  }
  return map;
}

TEST(KeyGatewayReliabilityTest, AKilledWriterAlwaysLeavesOneCompleteStore) {
  TempDir dir;
  const auto path = dir / "vqst" / "keylist.json";
  auto protection = std::make_shared<FakeProtection>();
  std::mt19937 random(12345);
  std::size_t held_before = 0;  // a writer killed before its first addition leaves this many

  for (int round = 0; round < 20; ++round) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(report[0]);
      auto gateway = KeyGateway::load(path, protection);
      if (!gateway) {
        ::_exit(2);
      }
      std::size_t next =
          gateway->get_key_map("u").has_value() ? gateway->get_key_map("u")->size() : 0;
      for (;;) {
        ++next;
        if (!gateway->add_key("u", sample_key(std::to_string(next)))) {
          ::_exit(3);
        }
        if (::write(report[1], &next, sizeof next) != sizeof next) {
          ::_exit(4);
        }
      }
    }
    ::close(report[1]);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution(2000, 40000)(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    std::size_t completed = held_before;
    for (std::size_t n; ::read(report[0], &n, sizeof n) == sizeof n;) {
      completed = n;
    }
    ::close(report[0]);

    auto gateway = KeyGateway::load(path, protection);
    ASSERT_TRUE(gateway) << "round " << round << ": " << gateway.error();
    const auto stored = gateway->get_key_map("u");
    const std::size_t held = stored ? stored->size() : 0;
    // The operation in flight may have landed just before the kill, but nothing else.
    ASSERT_TRUE(held == completed || held == completed + 1)
        << "round " << round << ": " << held << " keys, " << completed << " completed";
    ASSERT_EQ(stored ? *stored : KeyMap{}, first_keys(held));
    held_before = held;
  }
}

TEST(KeyGatewayReliabilityTest, AFailedWriteKeepsTheOldFileAndTheChange) {
  TempDir dir;
  const auto path = dir / "vqst" / "keylist.json";
  auto protection = std::make_shared<FakeProtection>();
  {
    auto gateway = KeyGateway::load(path, protection);
    ASSERT_TRUE(gateway->add_key("u1", sample_key("1")));
  }
  const auto before = read_text(path);

  const auto report = testing::run_in_child([&] {
    auto gateway = KeyGateway::load(path, protection);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{.rlim_cur = before.size(), .rlim_max = limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);

    std::string out = gateway->add_key("u1", sample_key("2")).error() + "|";
    out += read_text(path) == before ? "unchanged|" : "changed|";
    out += std::to_string(gateway->get_key_map("u1")->size()) + "|";

    ::setrlimit(RLIMIT_FSIZE, &limit);
    out += gateway->update_owner("u1", "u1") ? "saved" : "not saved";
    return out;
  });

  EXPECT_EQ(report, "File too large (os error 27)|unchanged|2|saved");
  auto reloaded = KeyGateway::load(path, protection);
  EXPECT_EQ(reloaded->get_key_map("u1")->size(), 2u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                          std::filesystem::directory_iterator()),
            1)
      << "the failed write left a temporary file behind";
}

}  // namespace
}  // namespace vq
