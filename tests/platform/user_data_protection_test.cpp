#include "platform/user_data_protection.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vq {
namespace {

using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;

constexpr const char* kAppId = "dev.velquist.test";

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

const std::string kPem =
    "-----BEGIN PRIVATE KEY-----\n" + std::string(1600, 'A') + "\n-----END PRIVATE KEY-----\n";

// Key-file backend only: these tests must never reach a real keyring on a developer's desktop.
class KeyFileProtection : public ::testing::Test {
 protected:
  UserDataProtection make(const std::filesystem::path& key_file) const {
    return UserDataProtection(kAppId, {.key_file = key_file, .try_secret_service = false});
  }
  UserDataProtection make() const { return make(key_file_); }

  ProtectedBlob protect_with_fresh_key(const std::string& plain) {
    auto blob = make().protect(plain);
    EXPECT_TRUE(blob) << blob.error();
    return blob ? *blob : ProtectedBlob{};
  }

  TempDir dir_;
  std::filesystem::path key_file_ = dir_ / "vqst" / "master.key";
};

TEST_F(KeyFileProtection, RoundTripsWithTheBlobLayout) {
  const std::string texts[] = {"", "x", kPem, std::string("nul\0inside", 10), "日本語のテキスト"};
  auto protection = make();
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    auto blob = protection.protect(text);
    ASSERT_TRUE(blob) << blob.error();
    EXPECT_EQ(blob->front(), 0x02);
    EXPECT_EQ(blob->size(), 1 + 12 + text.size() + 16);
    auto plain = protection.unprotect(*blob);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(*plain, text);
  }
}

TEST_F(KeyFileProtection, UsesAFreshNonceForEveryValue) {
  auto protection = make();
  auto first = protection.protect(kPem);
  auto second = protection.protect(kPem);
  ASSERT_TRUE(first && second);
  EXPECT_NE(std::vector(first->begin() + 1, first->begin() + 13),
            std::vector(second->begin() + 1, second->begin() + 13));
  EXPECT_NE(*first, *second);
}

TEST_F(KeyFileProtection, AnotherInstanceReadsTheKeptKey) {
  const ProtectedBlob blob = protect_with_fresh_key(kPem);
  auto plain = make().unprotect(blob);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, kPem);
}

TEST_F(KeyFileProtection, CreatesAPrivateKeyFileInAPrivateFolder) {
  const ScopedEnv data_home("XDG_DATA_HOME", (dir_ / "data").string());
  auto blob = UserDataProtection(kAppId, {.key_file = std::nullopt, .try_secret_service = false})
                  .protect(kPem);
  ASSERT_TRUE(blob) << blob.error();
  const auto key_file = dir_ / "data" / "vqst" / "master.key";
  EXPECT_EQ(std::filesystem::file_size(key_file), 32u);
  EXPECT_EQ(mode_of(key_file), 0600u);
  EXPECT_EQ(mode_of(key_file.parent_path()), 0700u);
  EXPECT_EQ(mode_of(dir_ / "data"), 0700u);
  // Nothing but the key is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(key_file.parent_path()), {}), 1);
}

TEST_F(KeyFileProtection, FailsWithoutAnyDataFolder) {
  const ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
  const ScopedEnv home("HOME", std::nullopt);
  EXPECT_FALSE(UserDataProtection(kAppId, {.key_file = std::nullopt, .try_secret_service = false})
                   .protect(kPem));
}

TEST_F(KeyFileProtection, WithoutASessionBusFallsBackToTheKeyFile) {
  const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  const ScopedEnv runtime("XDG_RUNTIME_DIR", dir_.path().string());
  auto blob = UserDataProtection(kAppId, {.key_file = key_file_}).protect(kPem);
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_EQ(blob->front(), 0x02);
}

TEST_F(KeyFileProtection, UnprotectNeitherNeedsNorCreatesAMissingKeyFile) {
  const ProtectedBlob blob = protect_with_fresh_key(kPem);
  std::filesystem::remove(key_file_);
  EXPECT_FALSE(make().unprotect(blob));
  EXPECT_FALSE(std::filesystem::exists(key_file_));
}

TEST_F(KeyFileProtection, ReadsTheKeyFileOnce) {
  auto protection = make();
  auto blob = protection.protect(kPem);
  ASSERT_TRUE(blob);
  std::filesystem::remove(key_file_);
  auto again = protection.protect(kPem);
  ASSERT_TRUE(again);
  EXPECT_TRUE(protection.unprotect(*blob));
  EXPECT_TRUE(protection.unprotect(*again));
  EXPECT_FALSE(std::filesystem::exists(key_file_));
}

TEST_F(KeyFileProtection, RefusesDamagedBlobs) {
  const ProtectedBlob good = protect_with_fresh_key(kPem);
  struct Case {
    const char* name;
    ProtectedBlob blob;
  };
  auto with_byte = [&](std::size_t index, std::uint8_t value) {
    ProtectedBlob blob = good;
    blob[index] = value;
    return blob;
  };
  auto flipped = [&](std::size_t index) { return with_byte(index, good[index] ^ 0x01); };
  const Case cases[] = {
      {"empty", {}},
      {"shorter_than_the_overhead", ProtectedBlob(good.begin(), good.begin() + 28)},
      {"last_byte_cut", ProtectedBlob(good.begin(), good.end() - 1)},
      {"extra_byte",
       [&] {
         ProtectedBlob blob = good;
         blob.push_back(0);
         return blob;
       }()},
      {"nonce_changed", flipped(1)},
      {"ciphertext_changed", flipped(13)},
      {"tag_changed", flipped(good.size() - 1)},
      {"marker_zero", with_byte(0, 0x00)},
      {"marker_three", with_byte(0, 0x03)},
      {"marker_ff", with_byte(0, 0xFF)},
      {"marker_of_the_secret_service", with_byte(0, 0x01)},
  };
  auto protection = make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plain = protection.unprotect(c.blob);
    ASSERT_FALSE(plain);
    EXPECT_FALSE(plain.error().empty());
  }
  EXPECT_TRUE(protection.unprotect(good));
}

TEST_F(KeyFileProtection, RefusesBlobsOfAnotherMasterKey) {
  const ProtectedBlob blob = protect_with_fresh_key(kPem);
  auto other = make(dir_ / "other" / "master.key");
  ASSERT_TRUE(other.protect("creates the other key"));
  EXPECT_FALSE(other.unprotect(blob));
}

TEST_F(KeyFileProtection, RefusesUnsafeKeyFilesAndLeavesThemAlone) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> spoil;
  };
  auto chmod_to = [](mode_t mode) {
    return [mode](const std::filesystem::path& path) { ASSERT_EQ(::chmod(path.c_str(), mode), 0); };
  };
  auto resize_to = [](std::size_t size) {
    return [size](const std::filesystem::path& path) {
      std::string bytes = read_text(path);
      bytes.resize(size, 'k');
      write_text(path, bytes);
    };
  };
  const Case cases[] = {
      {"readable_by_others", chmod_to(0644)},
      {"readable_and_writable_by_group", chmod_to(0660)},
      {"writable_by_others", chmod_to(0602)},
      {"executable_by_group", chmod_to(0610)},
      {"one_byte_short", resize_to(31)},
      {"one_byte_long", resize_to(33)},
      {"empty", resize_to(0)},
      {"symbolic_link_to_a_good_key",
       [](const std::filesystem::path& path) {
         std::filesystem::rename(path, path.string() + ".real");
         std::filesystem::create_symlink(path.filename().string() + ".real", path);
       }},
      {"fifo",
       [](const std::filesystem::path& path) {
         std::filesystem::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       }},
      {"folder",
       [](const std::filesystem::path& path) {
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(key_file_.parent_path());
    const ProtectedBlob blob = protect_with_fresh_key(kPem);
    c.spoil(key_file_);
    const std::string spoiled =
        std::filesystem::is_regular_file(key_file_) ? read_text(key_file_) : "";
    const mode_t spoiled_mode = mode_of(key_file_);

    auto protection = make();
    EXPECT_FALSE(protection.unprotect(blob));
    EXPECT_FALSE(protection.protect(kPem));
    EXPECT_EQ(mode_of(key_file_), spoiled_mode);
    if (std::filesystem::is_regular_file(key_file_)) {
      EXPECT_EQ(read_text(key_file_), spoiled);
    }
  }
}

TEST_F(KeyFileProtection, RefusesAKeyFileOfAnotherUser) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  const ProtectedBlob blob = protect_with_fresh_key(kPem);
  ASSERT_EQ(::chown(key_file_.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(make().unprotect(blob));
}

}  // namespace
}  // namespace vq
