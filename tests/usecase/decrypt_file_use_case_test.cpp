#include "usecase/decrypt_file_use_case.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "adapters/key_adapters.hpp"
#include "crypto.hpp"
#include "support/child_process.hpp"
#include "support/file_events.hpp"
#include "support/files.hpp"
#include "support/process_io.hpp"
#include "support/read_hook.hpp"
#include "support/test_keys.hpp"
#include "usecase/locked_text.hpp"
#include "usecase/unlocking_test.hpp"
#include "util/chunk_pipeline.hpp"

namespace vq {
namespace {

namespace fs = std::filesystem;
using testing::generated_key;
using testing::locked_for;
using testing::public_key_of;
using testing::read_text;
using testing::to_bytes;
using testing::write_text;

using DecryptFileUseCaseTest = testing::UnlockingTest;

TEST_F(DecryptFileUseCaseTest, UnlocksWithWhicheverOfTheUsersKeysOpensTheData) {
  give_keys("u1", {generated_key(0), generated_key(1)});
  const struct {
    const char* name;
    std::string locked;
  } cases[] = {
      {"locked for the second key", locked_for("for Bob", {&generated_key(1)})},
      {"locked for both keys", locked_for("for Bob", {&generated_key(1), &generated_key(0)})},
      {"locked for a stranger and a key",
       locked_for("for Bob", {&generated_key(2), &generated_key(1)})},
      {"version 1", locked_for("for Bob", {&generated_key(1)}).substr(8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(dir_ / "file.vqst", c.locked);
    ASSERT_TRUE(unlock("u1", dir_ / "file.vqst", dir_ / "file"));
    EXPECT_EQ(read_text(dir_ / "file"), "for Bob");
    EXPECT_EQ(read_text(dir_ / "file.vqst"), c.locked);
    fs::remove(dir_ / "file");
  }
}

TEST_F(DecryptFileUseCaseTest, AnEmptyFileUnlocksToAnEmptyFile) {
  give_keys("u1", {generated_key(0)});
  write_text(dir_ / "empty.vqst", locked_for("", {&generated_key(0)}));
  ASSERT_TRUE(unlock("u1", dir_ / "empty.vqst", dir_ / "empty"));
  EXPECT_TRUE(fs::exists(dir_ / "empty"));
  EXPECT_EQ(read_text(dir_ / "empty"), "");
}

TEST_F(DecryptFileUseCaseTest, FailuresInTheirOrderAndNothingWritten) {
  give_keys("u1", {generated_key(0), generated_key(1)});
  give_keys("nobody's keys", {});
  write_text(dir_ / "for carol.vqst", locked_for("secret", {&generated_key(2)}));
  write_text(dir_ / "for alice.vqst", locked_for("secret", {&generated_key(0)}));
  write_text(dir_ / "not locked", "just some text that is not locked data at all");
  const struct {
    const char* name;
    const char* uid;
    const char* locked;
    const char* plain;
    const char* expected;
  } cases[] = {
      {"unknown user, before reading", "u2", "missing.vqst", "out",
       "カギリストの取得に失敗しました。"},
      {"missing locked file", "u1", "missing.vqst", "out", "施錠済みファイルが開けませんでした。"},
      {"a folder as locked file", "u1", ".", "out", "施錠済みファイルが開けませんでした。"},
      {"empty key map", "nobody's keys", "for alice.vqst", "out", "failed to unlock item."},
      {"no key of the user fits", "u1", "for carol.vqst", "out", "failed to unlock item."},
      {"not locked data", "u1", "not locked", "out", "failed to unlock item."},
      {"missing output folder", "u1", "for alice.vqst", "missing/out", "failed to unlock item."},
      // A regular file that opens and then fails its first read (EIO).
      {"unreadable locked file", "u1", "/proc/self/mem", "out",
       "施錠済みファイルが開けませんでした。"},
      {"unreadable locked file and an empty key map", "nobody's keys", "/proc/self/mem", "out",
       "施錠済みファイルが開けませんでした。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unlock(c.uid, dir_ / c.locked, dir_ / c.plain).error(), c.expected);
    EXPECT_FALSE(fs::exists(dir_ / "out"));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
  }
}

// An honest file holds at most one wrapped key that a given private key unwraps. Once a content
// key that a stored key unwrapped has failed its tag, the stored key is done: the content is passed
// over (and written to a temporary file) at most once per stored key, however many wrapped keys
// the file holds for it.
TEST_F(DecryptFileUseCaseTest, EachStoredKeyPassesOverTheContentAtMostOnce) {
  constexpr std::size_t kContent = 1 << 20;
  const Key& alice = generated_key(0);
  const Key& bob = generated_key(1);
  const struct {
    const char* name;
    std::vector<Key> stored;
    std::string locked;
    int passes;
  } cases[] = {
      {"16 wrapped keys for one stored key",
       {alice},
       testing::unopenable_for(std::vector<const Key*>(16, &alice), kContent),
       1},
      {"a content key in each layout",
       {alice},
       testing::unopenable_in_both_layouts(alice, kContent),
       1},
      {"4 wrapped keys for each of two stored keys",
       {alice, bob},
       testing::unopenable_for({&alice, &bob, &alice, &bob, &alice, &bob, &alice, &bob}, kContent),
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    give_keys("u1", c.stored);
    write_text(dir_ / "hostile.vqst", c.locked);
    const std::uint64_t written_before = testing::bytes_written_so_far();
    EXPECT_EQ(unlock("u1", dir_ / "hostile.vqst", dir_ / "out").error(), "failed to unlock item.");
    const std::uint64_t written = testing::bytes_written_so_far() - written_before;
    EXPECT_EQ((written + kContent / 2) / kContent, static_cast<std::uint64_t>(c.passes));
    EXPECT_FALSE(fs::exists(dir_ / "out"));
  }
}

// When a key opens the data but the plain file cannot be written, the remaining keys still get
// their attempt. A write that the system cuts short (here: the file-size limit) fails every
// attempt half way, so each key that opens the data starts a temporary file of its own, and none
// is left behind. The locked file is opened once and read again from the start for each key.
TEST_F(DecryptFileUseCaseTest, AfterAFailedWriteTheRemainingKeysAreTried) {
  give_keys("u1", {generated_key(0), generated_key(1)});
  fs::create_directory(dir_ / "out");
  const auto locked = dir_ / "locked.vqst";
  const struct {
    const char* name;
    std::vector<const Key*> keys;
    int attempts;
  } cases[] = {
      {"both keys open it", {&generated_key(0), &generated_key(1)}, 2},
      {"one key opens it", {&generated_key(1)}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(locked, locked_for(std::string(8192, 'b'), c.keys));
    testing::FileEvents opens(locked, IN_OPEN | IN_CLOSE_NOWRITE);
    testing::FileEvents outputs(dir_ / "out", IN_OPEN | IN_CLOSE_WRITE);
    ASSERT_TRUE(opens.watching() && outputs.watching());
    const std::string report = testing::run_in_child([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{.rlim_cur = 1024, .rlim_max = 1024};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return std::string("setrlimit failed");
      }
      auto unlocked = unlock("u1", locked, dir_ / "out" / "plain");
      return unlocked ? std::string("unlocked") : unlocked.error();
    });
    EXPECT_EQ(report, "failed to unlock item.");
    EXPECT_EQ(opens.count(IN_OPEN), 1);
    EXPECT_EQ(outputs.count(IN_CLOSE_WRITE), c.attempts);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
  }
}

// Closing the window raises the stop while an unlock runs. Raised while a wrapped key is read, it
// ends the search for a content key before the next trial, though a later wrapped key is the
// user's; raised while a chunk of the content is read, it ends the pass before the next chunk,
// even after the last one. Nothing is written either way.
TEST_F(DecryptFileUseCaseTest, AStopPartWayEndsTheKeySearchOrTheContentPass) {
  constexpr int kTrials = 3;
  constexpr int kChunks = 4;
  give_keys("u1", {generated_key(0)});
  const auto locked = dir_ / "locked.vqst";
  write_text(locked, locked_for(std::string((kChunks - 1) * kPipelineChunkSize + 5, 'c'),
                                {&generated_key(1), &generated_key(2), &generated_key(0)}));

  int reads = 0;  // of an unlock that runs to its end: the layout's, one per trial, one per chunk
  {
    const testing::ReadHook hook(locked, [](int) {});
    if (!hook.watching()) {
      GTEST_SKIP() << "no fanotify permission events (they need CAP_SYS_ADMIN)";
    }
    ASSERT_TRUE(unlock("u1", locked, dir_ / "out"));
    reads = hook.reads();
    fs::remove(dir_ / "out");
  }
  ASSERT_GT(reads, kTrials + kChunks);
  const int first_trial = reads - kChunks - kTrials;
  const struct {
    const char* name;
    int stop_at;  // the read that raises the stop
  } cases[] = {
      {"while the first wrapped key is read", first_trial},
      {"while the second chunk is read", reads - kChunks + 1},
      {"while the last chunk is read", reads - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::stop_source stop;
    const testing::ReadHook hook(locked, [&](int read) {
      if (read == c.stop_at) {
        stop.request_stop();
      }
    });
    const DecryptFileUseCase use_case(*gateway_, ItemGateway(), stop.get_token());
    EXPECT_EQ(use_case.execute({"u1", locked, dir_ / "out"}).error(), "failed to unlock item.");
    EXPECT_EQ(hook.reads(), c.stop_at + 1);
    EXPECT_FALSE(fs::exists(dir_ / "out"));
  }
}

}  // namespace
}  // namespace vq
