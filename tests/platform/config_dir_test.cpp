#include "platform/config_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/scoped_env.hpp"

namespace vq {
namespace {

using testing::ScopedEnv;

enum class Source { xdg, home, none };

struct EnvCase {
  const char* name;
  std::optional<std::string> xdg;
  std::optional<std::string> home;
  Source expected;
};

const EnvCase kEnvCases[] = {
    {"xdg_wins_over_home", "/x/dir", "/home/u", Source::xdg},
    {"xdg_without_home", "/x/dir", std::nullopt, Source::xdg},
    {"home_when_xdg_unset", std::nullopt, "/home/u", Source::home},
    {"home_when_xdg_empty", "", "/home/u", Source::home},
    {"home_when_xdg_relative", "x/dir", "/home/u", Source::home},
    {"none_without_either", std::nullopt, std::nullopt, Source::none},
    {"none_when_home_empty", std::nullopt, "", Source::none},
    {"none_when_xdg_relative_and_no_home", "x/dir", std::nullopt, Source::none},
};

struct Folder {
  const char* variable;
  std::optional<std::filesystem::path> (*resolve)();
  const char* under_home;
};

const Folder kFolders[] = {
    {"XDG_CONFIG_HOME", config_dir, ".config"},
    {"XDG_DATA_HOME", data_dir, ".local/share"},
};

TEST(UserFolders, FollowTheBaseDirectoryRules) {
  for (const auto& folder : kFolders) {
    for (const auto& c : kEnvCases) {
      SCOPED_TRACE(std::string(folder.variable) + " " + c.name);
      const ScopedEnv xdg(folder.variable, c.xdg);
      const ScopedEnv home("HOME", c.home);
      std::optional<std::filesystem::path> expected;
      if (c.expected == Source::xdg) {
        expected = *c.xdg;
      } else if (c.expected == Source::home) {
        expected = std::filesystem::path(*c.home) / folder.under_home;
      }
      EXPECT_EQ(folder.resolve(), expected);
    }
  }
}

TEST(UserFolders, KeyListLivesInTheConfigFolder) {
  const ScopedEnv home("HOME", std::nullopt);
  {
    const ScopedEnv xdg("XDG_CONFIG_HOME", "/x/cfg");
    EXPECT_EQ(key_list_path(), std::filesystem::path("/x/cfg/vqst/keylist.json"));
  }
  const ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(key_list_path(), std::nullopt);
}

TEST(UserFolders, RelativeBaseFoldersAreDroppedFromTheEnvironment) {
  const struct {
    const char* variable;
    std::optional<std::string> value;
    std::optional<std::string> kept;
  } cases[] = {
      {"XDG_DATA_HOME", "data", std::nullopt},
      {"XDG_DATA_HOME", "/x/data", "/x/data"},
      {"XDG_CONFIG_HOME", "./config", std::nullopt},
      {"XDG_CACHE_HOME", "~/cache", std::nullopt},
      {"XDG_STATE_HOME", "", std::nullopt},
      {"XDG_RUNTIME_DIR", "run", std::nullopt},
      {"XDG_RUNTIME_DIR", std::nullopt, std::nullopt},
      {"XDG_DATA_DIRS", "share:/usr/share::/opt/x/share", "/usr/share:/opt/x/share"},
      {"XDG_DATA_DIRS", "/usr/local/share:/usr/share", "/usr/local/share:/usr/share"},
      {"XDG_CONFIG_DIRS", "etc/xdg:", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value.value_or("(unset)"));
    const ScopedEnv env(c.variable, c.value);
    ignore_relative_base_folders();
    const char* kept = std::getenv(c.variable);
    EXPECT_EQ(kept != nullptr ? std::optional<std::string>(kept) : std::nullopt, c.kept);
  }
}

}  // namespace
}  // namespace vq
