#include "usecase/decrypt_file_use_case.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapters/key_adapters.hpp"
#include "crypto.hpp"
#include "support/fake_protection.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "support/test_keys.hpp"
#include "unique_fd.hpp"

namespace vq {
namespace {

namespace fs = std::filesystem;
using testing::generated_key;
using testing::read_text;
using testing::TempDir;
using testing::to_bytes;
using testing::write_text;

std::string public_key_of(const Key& key) {
  return key_address_from_key(key).value().public_key;
}

// `text` locked for the public keys of `keys`.
std::string locked_for(const std::string& text, const std::vector<const Key*>& keys) {
  std::vector<std::string> public_keys;
  for (const Key* key : keys) {
    public_keys.push_back(public_key_of(*key));
  }
  const auto locked = crypto::encrypt(to_bytes(text), public_keys).value();
  return std::string(locked.begin(), locked.end());
}

// Writes `bytes` into the pipe at `path` once a reader has opened it, running `when_open` first;
// false when no reader comes.
bool feed_pipe(
    const fs::path& path, const std::string& bytes,
    const std::function<void()>& when_open = [] {}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  UniqueFd fd;
  while (!(fd = UniqueFd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)))) {
    if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::fcntl(fd.get(), F_SETFL, 0);
  when_open();
  return ::write(fd.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Waits until a reader of the watched pipe has closed it.
bool reader_closed(int inotify_fd) {
  alignas(inotify_event) char event[sizeof(inotify_event) + NAME_MAX + 1];
  return ::read(inotify_fd, event, sizeof event) > 0;
}

class DecryptFileUseCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded =
        KeyGateway::load(dir_ / "keylist.json", std::make_shared<testing::FakeProtection>());
    ASSERT_TRUE(loaded);
    gateway_.emplace(std::move(*loaded));
  }

  void give_keys(const std::string& uid, const std::vector<const Key*>& keys) {
    KeyMap map;
    for (const Key* key : keys) {
      map.emplace(key->id, *key);
    }
    ASSERT_TRUE(gateway_->import_key_map(uid, std::move(map)));
  }

  Result<void, std::string> unlock(const std::string& uid, const fs::path& locked,
                                   const fs::path& plain) {
    const DecryptFileUseCase use_case(*gateway_, ItemGateway());
    return use_case.execute({uid, locked, plain});
  }

  TempDir dir_;
  std::optional<KeyGateway> gateway_;
};

TEST_F(DecryptFileUseCaseTest, UnlocksWithWhicheverOfTheUsersKeysOpensTheData) {
  give_keys("u1", {&generated_key(0), &generated_key(1)});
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
  give_keys("u1", {&generated_key(0)});
  write_text(dir_ / "empty.vqst", locked_for("", {&generated_key(0)}));
  ASSERT_TRUE(unlock("u1", dir_ / "empty.vqst", dir_ / "empty"));
  EXPECT_TRUE(fs::exists(dir_ / "empty"));
  EXPECT_EQ(read_text(dir_ / "empty"), "");
}

TEST_F(DecryptFileUseCaseTest, FailuresInTheirOrderAndNothingWritten) {
  give_keys("u1", {&generated_key(0), &generated_key(1)});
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unlock(c.uid, dir_ / c.locked, dir_ / c.plain).error(), c.expected);
    EXPECT_FALSE(fs::exists(dir_ / "out"));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
  }
}

// When a key opens the data but the plain file cannot be written, the remaining keys still get
// the locked bytes. Here the locked file is a pipe, so the test sees the use case read it again,
// and clears the way for the plain file only after the first write has failed.
TEST_F(DecryptFileUseCaseTest, AfterAFailedWriteTheRemainingKeysGetTheLockedDataAgain) {
  give_keys("u1", {&generated_key(0), &generated_key(1)});
  const std::string locked =
      locked_for("both may open this", {&generated_key(0), &generated_key(1)});
  const auto pipe = dir_ / "locked.vqst";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_directories(dir_ / "out" / "in the way");  // a full folder cannot be replaced

  const UniqueFd closes(::inotify_init1(IN_CLOEXEC));
  ASSERT_GE(::inotify_add_watch(closes.get(), pipe.c_str(), IN_CLOSE_NOWRITE), 0);

  bool fed_twice = false;
  std::thread feeder([&] {
    // A second reader means that the first write has failed; the next key's write may work.
    fed_twice = feed_pipe(pipe, locked) && reader_closed(closes.get()) &&
                feed_pipe(pipe, locked, [&] { fs::remove_all(dir_ / "out"); });
  });
  const auto unlocked = unlock("u1", pipe, dir_ / "out");
  feeder.join();
  EXPECT_TRUE(fed_twice);
  EXPECT_TRUE(unlocked);
  EXPECT_EQ(read_text(dir_ / "out"), "both may open this");
}

}  // namespace
}  // namespace vq
