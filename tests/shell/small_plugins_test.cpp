// The plugins with small answers: shell open's refusals, os, app, resources, process restart.

#include <fcntl.h>
#include <gtest/gtest.h>

#include "shell/plugins/os_plugin.hpp"
#include "shell/plugins/process_plugin.hpp"
#include "shell/plugins/shell_plugin.hpp"
#include "shell_test_support.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;
using testing::failed;
using testing::ok;

TEST(ShellOpen, OnlyWebPagesAndMailAddresses) {
  const struct {
    const char* url;
    bool openable;
  } cases[] = {
      {"https://velquist.com/help", true},
      {"http://localhost:5173/", true},
      {"HTTPS://VELQUIST.COM/", true},
      {"mailto:support@velquist.com?subject=Hello", true},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"velquist://share?id=1", false},
      {"javascript:alert(1)", false},
      {"https:///nohost", false},
      {"https:relative", false},
      {"ftp://example.com/", false},
      {"smb://server/share", false},
      {"", false},
      {"https://exa mple.com/", false},
  };
  for (const auto& [url, openable] : cases) {
    EXPECT_EQ(static_cast<bool>(check_openable(url)), openable) << url;
  }
  EXPECT_EQ(check_openable("file:///etc/passwd").error(),
            "only http, https and mailto URLs may be opened, not \"file:///etc/passwd\"");
}

TEST(ShellOpen, RefusesBeforeLaunchingAnything) {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<ShellPlugin>());
  testing::ShellApp shell(std::move(plugins));
  EXPECT_EQ(shell.call("plugin:shell|open", Json{{"path", "file:///bin/sh"}}),
            failed("only http, https and mailto URLs may be opened, not \"file:///bin/sh\""));
  EXPECT_EQ(shell.call("plugin:shell|open", Json{{"path", "https://a.test/"}, {"with", "xterm"}}),
            failed("opening with a chosen program is not allowed"));
  EXPECT_EQ(shell.call("plugin:shell|open"), failed("missing required key path"));
}

TEST(OsPlugin, LocaleTags) {
  const struct {
    const char* locale;
    std::optional<std::string> tag;
  } cases[] = {
      {"ja_JP.UTF-8", "ja-JP"}, {"de_DE@euro", "de-DE"},   {"en", "en"},
      {"C", std::nullopt},      {"C.UTF-8", std::nullopt}, {"POSIX", std::nullopt},
  };
  for (const auto& [locale, tag] : cases) {
    EXPECT_EQ(bcp47_from_locale(locale), tag) << locale;
  }
}

TEST(OsPlugin, AnswersForThisSystem) {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<OsPlugin>());
  testing::ShellApp shell(std::move(plugins));
  EXPECT_EQ(shell.call("plugin:os|os_type"), ok("linux"));
  EXPECT_EQ(shell.call("plugin:os|platform"), ok("linux"));
  EXPECT_EQ(shell.call("plugin:os|family"), ok("unix"));
  EXPECT_EQ(shell.call("plugin:os|exe_extension"), ok(""));
  EXPECT_EQ(shell.call("plugin:os|arch"), ok("x86_64"));
  EXPECT_TRUE(shell.value("plugin:os|version").is_string());
  const Json locale = shell.value("plugin:os|locale");
  EXPECT_TRUE(locale.is_null() || locale.is_string());
}

TEST(AppPlugin, NameAndVersionOfTheProgram) {
  testing::ShellApp shell({});
  EXPECT_EQ(shell.call("plugin:app|name"), ok("Velquist"));
  EXPECT_EQ(shell.call("plugin:app|version"), ok("1.1.4"));
  EXPECT_TRUE(shell.value("plugin:app|shell_version").get<std::string>().starts_with("1.1.4 "));
}

TEST(WindowAndWebview, QueriesNeedAnOpenWindow) {
  testing::ShellApp shell({});
  EXPECT_EQ(shell.call("plugin:window|get_all_windows"), ok(Json::array()));
  EXPECT_EQ(shell.call("plugin:webview|get_all_webviews"), ok(Json::array()));
  EXPECT_EQ(shell.call("plugin:window|title"), failed("window \"main\" not found"));
  EXPECT_EQ(shell.call("plugin:window|inner_size", Json{{"label", "other"}}),
            failed("window \"other\" not found"));
  EXPECT_EQ(shell.call("plugin:webview|webview_size"), failed("webview \"main\" not found"));
  EXPECT_EQ(shell.call("plugin:window|monitor_from_point", Json{{"x", 1}}),
            failed("missing required key y"));
}

TEST(ResourcesPlugin, ClosingNeedsAHeldId) {
  testing::ShellApp shell({});
  EXPECT_EQ(shell.call("plugin:resources|close", Json{{"rid", 42}}),
            failed("resource id 42 is invalid"));
  EXPECT_EQ(shell.call("plugin:resources|close", Json{{"rid", -1}}),
            failed("invalid type for key rid: expected an unsigned integer"));
  EXPECT_EQ(shell.call("plugin:resources|close"), failed("missing required key rid"));
}

TEST(ProcessRestart, ReplacesTheProcessWithoutPassingOpenFiles) {
  // Runs in a child: the new image reports through its exit status whether the file that was
  // open before is still open in it.
  EXPECT_EXIT(
      {
        const int fd = ::open("/dev/null", O_RDONLY);  // no close-on-exec
        const std::string probe = "test ! -e /proc/self/fd/" + std::to_string(fd);
        std::fprintf(stderr, "%s\n", replace_process("/bin/sh", {"sh", "-c", probe}).c_str());
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(replace_process("/no/such/program", {"program"}),
            "cannot start the program again: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vq::shell
