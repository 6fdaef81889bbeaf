#include "platform/store_check.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace vq {
namespace {

struct PathCase {
  const char* path;
  bool under_windows_apps;
};

const PathCase kPathCases[] = {
    {R"(C:\Program Files\WindowsApps)", true},
    {R"(C:\Program Files\WindowsApps\)", true},
    {R"(C:\Program Files\WindowsApps\Velquist_1.1.4.0_x64__abc)", true},
    {R"(C:\Program Files\WindowsApps\a\b\c)", true},
    {R"(c:\Program Files\WindowsApps\pkg)", true},
    {"C:/Program Files/WindowsApps/pkg", true},
    {R"(C:/Program Files\WindowsApps)", true},
    {R"(C:\\Program Files\\\WindowsApps\\pkg)", true},
    {R"(C:\.\Program Files\.\WindowsApps\.)", true},

    {R"(C:\Program Files\WindowsAppsX)", false},
    {R"(C:\Program Files\WindowsApps.old\pkg)", false},
    {R"(C:\Program Files\Windows)", false},
    {R"(C:\Program Files)", false},
    {R"(C:\)", false},
    {"C:", false},
    {"", false},
    {R"(C:\program files\windowsapps)", false},
    {R"(C:\Program Files\windowsapps\pkg)", false},
    {R"(C:\Program Files (x86)\WindowsApps)", false},
    {R"(C:\Program Files\..\Program Files\WindowsApps)", false},
    {R"(D:\Program Files\WindowsApps)", false},
    {R"(C:Program Files\WindowsApps)", false},
    {R"(\\?\C:\Program Files\WindowsApps)", false},
    {R"(\\.\C:\Program Files\WindowsApps)", false},
    {R"(\\server\C$\Program Files\WindowsApps)", false},
    {R"(\Program Files\WindowsApps)", false},
    {"/C:/Program Files/WindowsApps", false},
    {"Program Files/WindowsApps", false},
    {"/home/user/Program Files/WindowsApps", false},
};

TEST(StoreCheckTest, PathsUnderWindowsApps) {
  for (const auto& c : kPathCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_under_windows_apps(c.path), c.under_windows_apps);
  }
}

TEST(StoreCheckTest, ALinuxWorkingDirectoryIsNoStoreInstallation) {
  testing::TempDir dir;
  const auto before = std::filesystem::current_path();
  // A folder whose name looks like the store folder is still a Linux path.
  const auto lookalike = dir / "C:\\Program Files\\WindowsApps";
  std::filesystem::create_directory(lookalike);
  std::filesystem::current_path(lookalike);
  EXPECT_FALSE(is_from_microsoft_store());
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace vq
