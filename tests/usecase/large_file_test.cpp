// A file larger than the memory the process may take is locked and unlocked: the content passes
// through one small buffer instead of being held whole.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/statvfs.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/key_adapters.hpp"
#include "openssl_handles.hpp"
#include "support/child_process.hpp"
#include "support/fake_protection.hpp"
#include "support/temp_dir.hpp"
#include "support/test_keys.hpp"
#include "usecase/decrypt_file_use_case.hpp"
#include "usecase/encrypt_file_use_case.hpp"

namespace vq {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFileSize = std::uint64_t{1} << 30;
// What the process may add to its address space while it locks and unlocks: a quarter of the
// file. A whole-file implementation fails at its first buffer.
constexpr rlim_t kMemoryAllowed = rlim_t{256} << 20;
constexpr std::size_t kPiece = 1 << 20;

// Random-looking content, made quickly: the AES-128-CTR keystream of a fixed key.
class Keystream {
 public:
  Keystream() : ctx_(EVP_CIPHER_CTX_new()) {
    const std::array<std::uint8_t, 16> key{7, 1, 4, 8};
    const std::array<std::uint8_t, 16> counter{};
    EVP_EncryptInit_ex(ctx_.get(), EVP_aes_128_ctr(), nullptr, key.data(), counter.data());
  }

  // The next `size` bytes.
  const std::vector<char>& next(std::size_t size) {
    zeros_.assign(size, 0);
    out_.resize(size);
    int written = 0;
    EVP_EncryptUpdate(ctx_.get(), reinterpret_cast<unsigned char*>(out_.data()), &written,
                      zeros_.data(), static_cast<int>(size));
    return out_;
  }

 private:
  crypto::CipherCtxPtr ctx_;
  std::vector<unsigned char> zeros_;
  std::vector<char> out_;
};

void write_keystream(const fs::path& path, std::uint64_t size) {
  Keystream stream;
  std::ofstream out(path, std::ios::binary);
  for (std::uint64_t done = 0; done < size; done += kPiece) {
    const auto& piece =
        stream.next(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - done)));
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  }
}

bool holds_keystream(const fs::path& path, std::uint64_t size) {
  if (fs::file_size(path) != size) {
    return false;
  }
  Keystream stream;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> read(kPiece);
  for (std::uint64_t done = 0; done < size; done += kPiece) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - done));
    if (!in.read(read.data(), static_cast<std::streamsize>(length)) ||
        !std::equal(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(length),
                    stream.next(length).begin())) {
      return false;
    }
  }
  return true;
}

TEST(LargeFileTest, AFileLargerThanTheProcessMayTakeIsLockedAndUnlocked) {
  const testing::TempDir dir;
  // The plain file and the locked one, then the locked one and the unlocked one.
  const std::uint64_t needed = 2 * kFileSize + (std::uint64_t{64} << 20);
  struct statvfs disk {};
  ASSERT_EQ(::statvfs(dir.path().c_str(), &disk), 0);
  const std::uint64_t free = std::uint64_t{disk.f_bavail} * disk.f_frsize;
  if (free < needed) {
    GTEST_SKIP() << "needs " << (needed >> 20) << " MiB free in " << dir.path() << ", has "
                 << (free >> 20) << " MiB";
  }
  write_keystream(dir / "plain", kFileSize);

  auto key_gateway =
      KeyGateway::load(dir / "keylist.json", std::make_shared<testing::FakeProtection>());
  ASSERT_TRUE(key_gateway);
  const Key& key = testing::generated_key(0);
  ASSERT_TRUE(key_gateway->import_key_map("u1", KeyMap{{key.id, key}}));
  const auto address = key_address_from_key(key).value();

  const std::string report = testing::run_in_child_limited(600, kMemoryAllowed, [&] {
    void* whole =
        ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (whole != MAP_FAILED) {
      return std::string("the limit lets the process map the whole file");
    }
    auto locked =
        EncryptFileUseCase(ItemGateway()).execute({address, dir / "plain", dir / "locked"});
    if (!locked) {
      return "locking: " + locked.error();
    }
    fs::remove(dir / "plain");  // room for the unlocked file
    auto unlocked = DecryptFileUseCase(*key_gateway, ItemGateway())
                        .execute({"u1", dir / "locked", dir / "unlocked"});
    return unlocked ? std::string("done") : "unlocking: " + unlocked.error();
  });
  ASSERT_EQ(report, "done");
  EXPECT_EQ(fs::file_size(dir / "locked"), kFileSize + 292);
  EXPECT_TRUE(holds_keystream(dir / "unlocked", kFileSize));
}

}  // namespace
}  // namespace vq
