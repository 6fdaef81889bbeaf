#include "shell/fs_scope.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell_test_support.hpp"

namespace vq::shell {
namespace {

namespace fs = std::filesystem;

// <root>/Documents (the folder a save dialog was in), <root>/Pictures, <root>/outside/deep, and
// links: Documents/out -> outside/deep, docs -> Documents.
class FsScopeTest : public ::testing::Test {
 protected:
  FsScopeTest() {
    fs::create_directories(root_ / "Documents");
    fs::create_directories(root_ / "Pictures");
    fs::create_directories(root_ / "outside/deep");
    fs::create_directory_symlink(root_ / "outside/deep", root_ / "Documents/out");
    fs::create_directory_symlink(root_ / "Documents", root_ / "docs");
  }

  std::string at(const std::string& relative) const { return root_ / relative; }

  testing::TempFolder root_;
};

TEST_F(FsScopeTest, StartsEmpty) {
  const FsScope scope(PathScope{});
  EXPECT_FALSE(scope.is_allowed(at("Documents")));
  EXPECT_FALSE(scope.is_allowed("/"));
}

TEST_F(FsScopeTest, AllowsExactlyTheFilesTheKernelReachesThroughTheChosenPaths) {
  FsScope scope(PathScope{});
  // A file a save dialog answered (not there yet) and a folder an open dialog answered.
  scope.allow_path(at("Documents/recovery.json"));
  scope.allow_path(at("Pictures"));
  const struct {
    std::string path;
    bool allowed;
  } cases[] = {
      {at("Documents/recovery.json"), true},
      {at("Documents/./recovery.json"), true},
      {at("Pictures/../Documents/recovery.json"), true},
      {at("Documents//recovery.json"), true},
      {at("docs/recovery.json"), true},  // the same file through a link to its folder
      {at("Pictures"), true},
      {at("Pictures/"), true},
      {at("Pictures/."), true},
      {at("Documents/recovery.json.bak"), false},
      {at("Documents"), false},
      {at("Documents/recovery.json/inner"), false},
      {at("Documents/other.json"), false},
      {at("Pictures/inner.png"), false},
      // Text that reads as the chosen path but reaches outside/recovery.json.
      {at("Documents/out/../recovery.json"), false},
      {at("Documents/out/.."), false},
      {at("missing/../Documents/recovery.json"), false},  // the kernel cannot walk through it
      // Checked whole, this is the chosen file; every system call stops at the NUL and reaches
      // its folder instead.
      {at("Documents") + std::string("\0/recovery.json", 15), false},
      {"home/user/Documents/recovery.json", false},  // relative
      {"recovery.json", false},
  };
  for (const auto& [path, allowed] : cases) {
    EXPECT_EQ(scope.is_allowed(path), allowed) << path;
  }
}

TEST_F(FsScopeTest, KeepsThePlaceAChosenPathHadWhenItWasChosen) {
  FsScope scope(PathScope{});
  scope.allow_path(at("docs/recovery.json"));
  EXPECT_TRUE(scope.is_allowed(at("Documents/recovery.json")));

  fs::remove(root_ / "docs");
  fs::create_directory_symlink(root_ / "outside", root_ / "docs");
  EXPECT_FALSE(scope.is_allowed(at("docs/recovery.json")));
}

TEST_F(FsScopeTest, IgnoresRelativePaths) {
  FsScope scope(PathScope{});
  scope.allow_path("recovery.json");
  EXPECT_FALSE(scope.is_allowed("recovery.json"));
}

TEST_F(FsScopeTest, AFolderThatDoesNotExistYetIsResolvedOnceItDoes) {
  FsScope scope(PathScope{});
  scope.allow_path(at("new/recovery.json"));
  EXPECT_TRUE(scope.is_allowed(at("new/recovery.json")));
  EXPECT_FALSE(scope.is_allowed(at("new/../recovery.json")));

  fs::create_directory_symlink(root_ / "outside", root_ / "new");
  EXPECT_FALSE(scope.is_allowed(at("new/recovery.json")));
  fs::remove(root_ / "new");
  fs::create_directory(root_ / "new");
  EXPECT_TRUE(scope.is_allowed(at("new/recovery.json")));
}

TEST_F(FsScopeTest, GlobalDenyWinsOverEveryAllowWhicheverWayItIsReached) {
  const std::string shared = at("Pictures/shared.json");
  const std::string denied = at("Documents/id_ed25519");
  const std::array<std::string_view, 1> allow{shared};
  const std::array<std::string_view, 1> deny{denied};
  FsScope scope(PathScope{allow, deny});
  scope.allow_path(denied);
  EXPECT_FALSE(scope.is_allowed(denied));
  EXPECT_FALSE(scope.is_allowed(at("docs/id_ed25519")));
  EXPECT_FALSE(scope.is_allowed(at("Pictures/../docs/./id_ed25519")));
  EXPECT_TRUE(scope.is_allowed(shared));
  EXPECT_FALSE(scope.is_allowed(at("Pictures/other.json")));
}

}  // namespace
}  // namespace vq::shell
