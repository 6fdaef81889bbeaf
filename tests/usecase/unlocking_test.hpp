#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gateway/item_gateway.hpp"
#include "gateway/key_gateway.hpp"
#include "support/fake_protection.hpp"
#include "support/temp_dir.hpp"
#include "usecase/decrypt_file_use_case.hpp"

namespace vq::testing {

// A key list in a fresh folder, whose users get the keys a test gives them, and unlocking
// through the use case as the program does it.
class UnlockingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = KeyGateway::load(dir_ / "keylist.json", std::make_shared<FakeProtection>());
    ASSERT_TRUE(loaded);
    gateway_.emplace(std::move(*loaded));
  }

  void give_keys(const std::string& uid, const std::vector<Key>& keys) {
    KeyMap map;
    for (const Key& key : keys) {
      map.emplace(key.id, key);
    }
    ASSERT_TRUE(gateway_->import_key_map(uid, std::move(map)));
  }

  Result<void, std::string> unlock(const std::string& uid, const std::filesystem::path& locked,
                                   const std::filesystem::path& plain) {
    const DecryptFileUseCase use_case(*gateway_, ItemGateway());
    return use_case.execute({uid, locked, plain});
  }

  TempDir dir_;
  std::optional<KeyGateway> gateway_;
};

}  // namespace vq::testing
