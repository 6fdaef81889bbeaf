// Locking and unlocking through the two use cases, for content that crosses the edges of the
// chunks it passes through, for locked files written by other programs, and for files whose
// locked data was tampered with.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/key_adapters.hpp"
#include "crypto.hpp"
#include "support/file_events.hpp"
#include "support/files.hpp"
#include "support/planted_files.hpp"
#include "support/temp_dir.hpp"
#include "support/test_keys.hpp"
#include "usecase/decrypt_file_use_case.hpp"
#include "usecase/encrypt_file_use_case.hpp"
#include "usecase/locked_text.hpp"
#include "usecase/unlocking_test.hpp"
#include "util/chunk_pipeline.hpp"

namespace vq {
namespace {

namespace fs = std::filesystem;
using testing::generated_key;
using testing::locked_for;
using testing::names_in;
using testing::public_key_of;
using testing::read_text;
using testing::to_bytes;
using testing::write_text;

constexpr std::size_t kChunk = kPipelineChunkSize;

// Content that differs from byte to byte, so that a lost, doubled or misplaced piece shows.
// tests/vectors/locked_data/write_vectors.py makes the same bytes.
std::string patterned(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    content[i] = static_cast<char>(i * 7 + i / 251);
  }
  return content;
}

// The fixed locked files and their keys, written by another program.
const fs::path kVectors = VQ_LOCKED_DATA_VECTORS;

// The key of a committed PEM file among the fixed locked files.
Key fixed_key(const std::string& name) {
  return Key{.id = name,
             .private_key = read_text(kVectors / (name + ".pem")),
             .owner_name = name,
             .email = std::nullopt,
             .key_name = name,
             .expires_at = std::nullopt};
}

class StreamedFilesTest : public testing::UnlockingTest {
 protected:
  Result<void, std::string> lock(const Key& recipient, const fs::path& plain,
                                 const fs::path& locked) {
    const EncryptFileUseCase use_case{ItemGateway()};
    return use_case.execute(
        {KeyAddress::make("", public_key_of(recipient), "", std::nullopt, "", std::nullopt, ""),
         plain, locked});
  }
};

TEST_F(StreamedFilesTest, RoundTripsAtTheEdgesOfTheChunks) {
  give_keys("u1", {generated_key(0), generated_key(1)});
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 5}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const std::string content = patterned(size);
    write_text(dir_ / "plain", content);

    ASSERT_TRUE(lock(generated_key(1), dir_ / "plain", dir_ / "plain.vqst"));
    const std::string locked = read_text(dir_ / "plain.vqst");
    ASSERT_EQ(locked.size(), size + 292);
    EXPECT_EQ(locked.substr(0, 8), std::string("\x04\0\0\0\x02\0\x01\0", 8));
    crypto::Bytes whole(locked.begin(), locked.end());
    const auto opened_whole = decrypt_with_key(whole, generated_key(1));
    ASSERT_TRUE(opened_whole) << "the whole-buffer reader does not open the streamed file";
    EXPECT_TRUE(std::string(opened_whole->begin(), opened_whole->end()) == content);

    const struct {
      const char* name;
      std::string locked;
    } sources[] = {
        {"locked in pieces", locked},
        {"locked whole for two recipients",
         locked_for(content, {&generated_key(2), &generated_key(0)})},
        {"version 1", locked_for(content, {&generated_key(0)}).substr(8)},
    };
    for (const auto& source : sources) {
      SCOPED_TRACE(source.name);
      write_text(dir_ / "in.vqst", source.locked);
      ASSERT_TRUE(unlock("u1", dir_ / "in.vqst", dir_ / "out"));
      EXPECT_TRUE(read_text(dir_ / "out") == content);
    }
  }
  EXPECT_EQ(names_in(dir_.path()),
            (std::vector<std::string>{"in.vqst", "keylist.json", "out", "plain", "plain.vqst"}));
}

TEST_F(StreamedFilesTest, OpensFilesWrittenByAnotherProgram) {
  give_keys("u1", {fixed_key("alice")});
  const struct {
    const char* file;
    std::string expected;
  } cases[] = {
      {"empty.vqst", ""},
      {"hello.vqst", "hello from another program"},
      {"patterned_300001.vqst", patterned(300001)},
      {"bob_and_alice.vqst", patterned(1000)},
      {"long_header.vqst", patterned(1000)},
      {"version1_patterned_300001.vqst", patterned(300001)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(unlock("u1", kVectors / c.file, dir_ / "out"));
    EXPECT_TRUE(read_text(dir_ / "out") == c.expected);
  }
  // Bob's key comes second in that file: it is found in its slot too.
  give_keys("bob", {fixed_key("bob")});
  ASSERT_TRUE(unlock("bob", kVectors / "bob_and_alice.vqst", dir_ / "out"));
  EXPECT_EQ(read_text(dir_ / "out"), patterned(1000));
  EXPECT_EQ(unlock("bob", kVectors / "hello.vqst", dir_ / "out").error(), "failed to unlock item.");
}

// Whatever was changed, the tag fails only after the last chunk has gone to the temporary file:
// every key that unwraps a content key gets its own attempt, and none leaves a file behind.
TEST_F(StreamedFilesTest, TamperedDataLeavesNoOutputAndEveryKeyIsTried) {
  give_keys("u1", {generated_key(0), generated_key(1)});
  const std::string content = patterned(3 * kChunk + 5);
  const std::string locked = locked_for(content, {&generated_key(0), &generated_key(1)});
  const std::size_t ciphertext = locked.size() - content.size();
  const struct {
    const char* name;
    std::size_t flipped;
    int attempts;
  } cases[] = {
      {"last byte of the last chunk", locked.size() - 1, 2},
      {"first byte of the last chunk", ciphertext + 3 * kChunk, 2},
      {"first chunk", ciphertext, 2},
      {"tag", 20, 2},
      {"nonce", 8, 2},
  };
  fs::create_directory(dir_ / "out");
  write_text(dir_ / "out" / "plain", "kept");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tampered = locked;
    tampered[c.flipped] = static_cast<char>(tampered[c.flipped] ^ 0x01);
    write_text(dir_ / "tampered.vqst", tampered);
    testing::FileEvents outputs(dir_ / "out", IN_OPEN | IN_CLOSE_WRITE);
    ASSERT_TRUE(outputs.watching());
    EXPECT_EQ(unlock("u1", dir_ / "tampered.vqst", dir_ / "out" / "plain").error(),
              "failed to unlock item.");
    EXPECT_EQ(outputs.count(IN_CLOSE_WRITE), c.attempts);
    EXPECT_EQ(names_in(dir_ / "out"), std::vector<std::string>{"plain"});
    EXPECT_EQ(read_text(dir_ / "out" / "plain"), "kept");
  }
}

// The temporary file of an unlocking holds bytes that no tag has vouched for yet: nobody else
// may open it. The finished file gets the usual bits, or those of the file it replaces.
TEST_F(StreamedFilesTest, OutputsArePrivateWhileWrittenAndGetTheUsualBits) {
  give_keys("u1", {generated_key(0)});
  write_text(dir_ / "plain", "content");
  write_text(dir_ / "kept bits", "old");
  ::chmod((dir_ / "kept bits").c_str(), 0640);
  const mode_t old_umask = ::umask(022);
  ASSERT_TRUE(lock(generated_key(0), dir_ / "plain", dir_ / "new.vqst"));
  ASSERT_TRUE(unlock("u1", dir_ / "new.vqst", dir_ / "new"));
  ASSERT_TRUE(unlock("u1", dir_ / "new.vqst", dir_ / "kept bits"));

  auto writer = ItemGateway().start_item(dir_ / "being written");
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->write(to_bytes("unchecked")));
  ::umask(old_umask);
  const auto mode_of = [](const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  };
  EXPECT_EQ(testing::unnamed_files_open_in(dir_.path()), std::vector<mode_t>{0600})
      << "the open writer's, and no other";
  EXPECT_EQ(names_in(dir_.path()),
            (std::vector<std::string>{"kept bits", "keylist.json", "new", "new.vqst", "plain"}));
  EXPECT_EQ(mode_of(dir_ / "new.vqst"), 0644u);
  EXPECT_EQ(mode_of(dir_ / "new"), 0644u);
  EXPECT_EQ(mode_of(dir_ / "kept bits"), 0640u);
  EXPECT_EQ(read_text(dir_ / "kept bits"), "content");
}

// In a folder that others may write to, another user may plant the file at the output path: its
// bits (world-writable, set-user-id) must not pass to the user's locked or unlocked file. The
// user's own file hands over its ordinary bits only, with its group and its ACL: over a report
// that only its group may read, the plaintext must not become readable to the user's own group.
TEST_F(StreamedFilesTest, OnlyTheUsersOwnFileHandsItsOrdinaryBitsToTheOutput) {
  give_keys("u1", {generated_key(0)});
  write_text(dir_ / "plain", "content");
  ASSERT_TRUE(lock(generated_key(0), dir_ / "plain", dir_ / "sent.vqst"));
  const struct {
    const char* name;
    std::function<Result<void, std::string>(const fs::path&)> write;
  } outputs[] = {
      {"locked",
       [&](const fs::path& path) { return lock(generated_key(0), dir_ / "plain", path); }},
      {"unlocked", [&](const fs::path& path) { return unlock("u1", dir_ / "sent.vqst", path); }},
  };
  const testing::ScopedUmask umask(022);
  testing::NotPlanted not_planted;
  for (const auto& output : outputs) {
    for (const auto& planted : testing::kPlantedFiles) {
      SCOPED_TRACE(std::string(output.name) + " over " + planted.name);
      const auto path = dir_ / (std::string(output.name) + " over " + planted.name);
      if (not_planted(testing::plant(path, planted))) {
        continue;
      }
      ASSERT_TRUE(output.write(path));
      EXPECT_EQ(testing::access_of(path), testing::expected_access(planted));
    }
  }
  if (not_planted) {
    GTEST_SKIP() << not_planted.text();
  }
}

}  // namespace
}  // namespace vq
