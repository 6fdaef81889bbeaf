// Path names worked out by their text.

#include "shell/plugins/path_plugin.hpp"

#include <gtest/gtest.h>

#include "shell_test_support.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;
using testing::failed;
using testing::ok;

TEST(PathPlugin, NamePartsOfAPath) {
  const struct {
    const char* path;
    std::optional<std::string> ext;
    std::optional<std::string> basename;  // nothing: no base name
    std::optional<std::string> extname;
  } cases[] = {
      {"/home/u/report.pdf.vqst", std::nullopt, "report.pdf.vqst", "vqst"},
      {"/home/u/report.pdf.vqst", ".vqst", "report.pdf", "vqst"},
      {"/home/u/report.pdf", ".vqst", "report.pdf", "pdf"},
      {"/home/u/.vqst", ".vqst", ".vqst", std::nullopt},  // the whole name is not cut
      {"/home/u/folder/", std::nullopt, "folder", std::nullopt},
      {"relative/ファイル.JSON", std::nullopt, "ファイル.JSON", "JSON"},
      {"name.", std::nullopt, "name.", ""},
      {"/home/u/.bashrc", std::nullopt, ".bashrc", std::nullopt},
      {"/home/u.d/noext", std::nullopt, "noext", std::nullopt},
      {"/", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"/a/..", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto basename = path_basename(c.path, c.ext);
    EXPECT_EQ(basename ? std::optional(*basename) : std::nullopt, c.basename) << c.path;
    auto extname = path_extname(c.path);
    EXPECT_EQ(extname ? std::optional(*extname) : std::nullopt, c.extname) << c.path;
  }
  EXPECT_EQ(path_extname("/home/u/.bashrc").error(), "no extension in \"/home/u/.bashrc\"");
}

TEST(PathPlugin, FoldersAndNormalForms) {
  const struct {
    const char* path;
    std::optional<std::string> dirname;
    std::string normal;
  } cases[] = {
      {"/home/u/a.json", "/home/u", "/home/u/a.json"},
      {"/home/u/", "/home", "/home/u"},
      {"/a", "/", "/a"},
      {"/", std::nullopt, "/"},
      {"a.json", ".", "a.json"},
      {"a/./b/../c", "a", "a/c"},
      {"../x", "..", "../x"},
      {"//a//b", "/a", "/a/b"},
      {"", std::nullopt, "."},
  };
  for (const auto& c : cases) {
    auto dirname = path_dirname(c.path);
    EXPECT_EQ(dirname ? std::optional(*dirname) : std::nullopt, c.dirname) << c.path;
    EXPECT_EQ(path_normalize(c.path), c.normal) << c.path;
  }
}

TEST(PathPlugin, JoinAndResolve) {
  const struct {
    std::vector<std::string> parts;
    std::string joined;
    std::string resolved;  // from /work/here
  } cases[] = {
      {{"/a", "b", "c.json"}, "/a/b/c.json", "/a/b/c.json"},
      {{"a", "../b"}, "b", "/work/here/b"},
      {{"a", "/abs", "x"}, "/abs/x", "/abs/x"},
      {{"..", ".."}, "../..", "/"},
      {{}, ".", "/work/here"},
      {{"a/", "b/"}, "a/b", "/work/here/a/b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_join(c.parts), c.joined);
    EXPECT_EQ(path_resolve(c.parts, "/work/here"), c.resolved);
  }
}

TEST(PathPlugin, BaseDirectories) {
  const std::string identifier = "com.velquist.velquist";
  const std::filesystem::path config = g_get_user_config_dir();
  EXPECT_EQ(*base_directory(int(BaseDirectory::app_config), identifier),
            (config / identifier).string());
  EXPECT_EQ(*base_directory(int(BaseDirectory::home), identifier), g_get_home_dir());
  EXPECT_EQ(*base_directory(int(BaseDirectory::temp), identifier), g_get_tmp_dir());
  EXPECT_FALSE(base_directory(0, identifier));
  EXPECT_FALSE(base_directory(24, identifier));
}

TEST(PathPlugin, CommandsTakeThePagesArguments) {
  testing::ShellApp shell({});
  EXPECT_EQ(shell.call("plugin:path|basename", Json{{"path", "/a/b.vqst"}, {"ext", ".vqst"}}),
            ok("b"));
  EXPECT_EQ(shell.call("plugin:path|extname", Json{{"path", "/a/b.vqst"}}), ok("vqst"));
  EXPECT_EQ(shell.call("plugin:path|extname", Json{{"path", "/a/b"}}),
            failed("no extension in \"/a/b\""));
  EXPECT_EQ(shell.call("plugin:path|dirname", Json{{"path", "/a/b"}}), ok("/a"));
  EXPECT_EQ(shell.call("plugin:path|join", Json{{"paths", {"/a", "b"}}}), ok("/a/b"));
  EXPECT_EQ(shell.call("plugin:path|normalize", Json{{"path", "/a/../b"}}), ok("/b"));
  EXPECT_EQ(shell.call("plugin:path|is_absolute", Json{{"path", "a"}}), ok(false));
  EXPECT_EQ(shell.call("plugin:path|resolve", Json{{"paths", {"/x", "y"}}}), ok("/x/y"));
  EXPECT_EQ(shell.call("plugin:path|resolve_directory", Json{{"directory", 21}, {"path", "f"}}),
            ok((std::filesystem::path(g_get_home_dir()) / "f").string()));

  EXPECT_EQ(shell.call("plugin:path|basename"), failed("missing required key path"));
  EXPECT_EQ(shell.call("plugin:path|join", Json{{"paths", "/a"}}),
            failed("invalid type for key paths: expected a list of strings"));
  EXPECT_EQ(shell.call("plugin:path|basename", Json{{"path", "/a"}, {"ext", 1}}),
            failed("invalid type for key ext: expected a string"));
}

}  // namespace
}  // namespace vq::shell
