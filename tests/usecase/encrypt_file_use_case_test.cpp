#include "usecase/encrypt_file_use_case.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "adapters/key_adapters.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "support/test_keys.hpp"
#include "usecase/locked_text.hpp"

namespace vq {
namespace {

namespace fs = std::filesystem;
using testing::generated_key;
using testing::public_key_of;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

constexpr const char* kUnreadable = "/proc/self/mem";

// The address the lock command builds: a public key and nothing else.
KeyAddress bare_address(const std::string& public_key) {
  return KeyAddress::make("", public_key, "", std::nullopt, "", std::nullopt, "");
}

// The locked file at `path` opened with `key`, as text.
std::string unlocked_text(const fs::path& path, const Key& key) {
  const std::string locked = read_text(path);
  crypto::Bytes bytes(locked.begin(), locked.end());
  auto plain = decrypt_with_key(bytes, key);
  EXPECT_TRUE(plain) << "the locked file does not open";
  return plain ? std::string(plain->begin(), plain->end()) : std::string();
}

class EncryptFileUseCaseTest : public ::testing::Test {
 protected:
  Result<void, std::string> lock(const std::string& public_key, const fs::path& plain,
                                 const fs::path& locked) {
    return use_case_.execute({bare_address(public_key), plain, locked});
  }

  TempDir dir_;
  EncryptFileUseCase use_case_{ItemGateway()};
};

TEST_F(EncryptFileUseCaseTest, LocksTheWholeFileForTheRecipientAndLeavesThePlainFile) {
  for (const std::string& content :
       {std::string(), std::string("hello"), std::string(200000, 'z')}) {
    SCOPED_TRACE(content.size());
    write_text(dir_ / "plain.txt", content);
    ASSERT_TRUE(lock(public_key_of(generated_key(1)), dir_ / "plain.txt", dir_ / "plain.txt.vqst"));
    EXPECT_EQ(read_text(dir_ / "plain.txt"), content);
    EXPECT_EQ(fs::file_size(dir_ / "plain.txt.vqst"), content.size() + 292);
    EXPECT_EQ(unlocked_text(dir_ / "plain.txt.vqst", generated_key(1)), content);
  }
}

TEST_F(EncryptFileUseCaseTest, LockingAFileOntoItsOwnPathReplacesItWithTheLockedData) {
  write_text(dir_ / "same", "content read before it is replaced");
  ASSERT_TRUE(lock(public_key_of(generated_key(0)), dir_ / "same", dir_ / "same"));
  EXPECT_EQ(unlocked_text(dir_ / "same", generated_key(0)), "content read before it is replaced");
}

TEST_F(EncryptFileUseCaseTest, FailuresInTheirOrderAndNothingWritten) {
  write_text(dir_ / "plain.txt", "content");
  const std::string good_key = public_key_of(generated_key(0));
  const struct {
    const char* name;
    std::string public_key;
    const char* plain;
    const char* locked;
    const char* expected;
  } cases[] = {
      {"missing plain file", good_key, "missing.txt", "out.vqst",
       "ファイルが見つかりませんでした。"},
      {"missing plain file before a bad key", "not a key", "missing.txt", "out.vqst",
       "ファイルが見つかりませんでした。"},
      {"a folder as plain file", good_key, ".", "out.vqst", "ファイルが見つかりませんでした。"},
      {"not a public key", "not a key", "plain.txt", "out.vqst", "ファイルの施錠に失敗しました。"},
      {"a private key instead", generated_key(0).private_key, "plain.txt", "out.vqst",
       "ファイルの施錠に失敗しました。"},
      {"missing output folder", good_key, "plain.txt", "missing/out.vqst",
       "施錠済みファイルの保存に失敗しました。"},
      // A regular file that opens and then fails its first read (EIO).
      {"unreadable plain file", good_key, kUnreadable, "out.vqst",
       "ファイルが見つかりませんでした。"},
      {"unreadable plain file and a bad key", "not a key", kUnreadable, "out.vqst",
       "ファイルが見つかりませんでした。"},
      {"unreadable plain file and a missing output folder", good_key, kUnreadable,
       "missing/out.vqst", "ファイルが見つかりませんでした。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lock(c.public_key, dir_ / c.plain, dir_ / c.locked).error(), c.expected);
    EXPECT_FALSE(fs::exists(dir_ / "out.vqst"));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    EXPECT_EQ(read_text(dir_ / "plain.txt"), "content");
  }
}

}  // namespace
}  // namespace vq
