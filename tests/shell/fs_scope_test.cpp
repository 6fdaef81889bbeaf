#include "shell/fs_scope.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace vq::shell {
namespace {

TEST(FsScope, StartsEmpty) {
  const FsScope scope(PathScope{});
  EXPECT_FALSE(scope.is_allowed("/home/user/recovery.json"));
  EXPECT_FALSE(scope.is_allowed("/"));
}

TEST(FsScope, AllowsExactlyTheChosenPaths) {
  FsScope scope(PathScope{});
  scope.allow_path("/home/user/Documents/recovery.json");
  const struct {
    const char* path;
    bool allowed;
  } cases[] = {
      {"/home/user/Documents/recovery.json", true},
      {"/home/user/Documents/./recovery.json", true},
      {"/home/user/Pictures/../Documents/recovery.json", true},
      {"/home/user/Documents//recovery.json", true},
      {"/home/user/Documents/recovery.json.bak", false},
      {"/home/user/Documents", false},
      {"/home/user/Documents/recovery.json/inner", false},
      {"/home/user/Documents/other.json", false},
      {"home/user/Documents/recovery.json", false},  // relative
      {"recovery.json", false},
  };
  for (const auto& [path, allowed] : cases) {
    EXPECT_EQ(scope.is_allowed(path), allowed) << path;
  }
}

TEST(FsScope, IgnoresRelativePaths) {
  FsScope scope(PathScope{});
  scope.allow_path("recovery.json");
  EXPECT_FALSE(scope.is_allowed("recovery.json"));
}

TEST(FsScope, GlobalDenyWinsOverEveryAllow) {
  static constexpr std::array<std::string_view, 1> kAllowed{"/srv/shared.json"};
  static constexpr std::array<std::string_view, 1> kDenied{"/home/user/.ssh/id_ed25519"};
  FsScope scope(PathScope{kAllowed, kDenied});
  scope.allow_path("/home/user/.ssh/id_ed25519");
  EXPECT_FALSE(scope.is_allowed("/home/user/.ssh/id_ed25519"));
  EXPECT_TRUE(scope.is_allowed("/srv/shared.json"));
  EXPECT_FALSE(scope.is_allowed("/srv/other.json"));
}

}  // namespace
}  // namespace vq::shell
