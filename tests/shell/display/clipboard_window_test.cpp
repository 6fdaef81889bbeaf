// The clipboard and the window queries on the private display.

#include <gtest/gtest.h>

#include "display_support.hpp"
#include "shell/plugins/clipboard_plugin.hpp"
#include "shell/plugins/window_queries.hpp"
#include "shell_test_support.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

TEST(Clipboard, WrittenTextCanBeReadBack) {
  VQ_REQUIRE_DISPLAY();
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<ClipboardPlugin>());
  testing::ShellApp shell(std::move(plugins));
  const std::string link = "https://velquist.com/keyaddress?id=共有-1";
  EXPECT_EQ(shell.call("plugin:clipboard-manager|write_text", Json{{"text", link}}),
            testing::ok(nullptr));
  EXPECT_EQ(shell.call("plugin:clipboard-manager|read_text"), testing::ok(link));
  // Another program reading the CLIPBOARD selection sees it too.
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  char* held = gtk_clipboard_wait_for_text(clipboard);
  EXPECT_EQ(std::string(held != nullptr ? held : ""), link);
  g_free(held);
  EXPECT_EQ(shell.call("plugin:clipboard-manager|write_text"),
            testing::failed("missing required key text"));
}

class WindowQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    VQ_REQUIRE_DISPLAY();
    config_.label = "main";
    config_.maximizable = false;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Velquist");
    gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
    gtk_widget_show_all(window_);
    testing::wait_for([&] { return gtk_widget_get_mapped(window_) ? window_ : nullptr; });
  }
  void TearDown() override {
    if (window_ != nullptr) {
      gtk_widget_destroy(window_);
    }
  }
  Json query(const char* name) {
    auto answer = window_query(name, GTK_WINDOW(window_), config_);
    EXPECT_TRUE(answer) << name;
    return answer.value_or(Json());
  }

  WindowConfig config_;
  GtkWidget* window_ = nullptr;
};

TEST_F(WindowQueries, AnswerAboutTheWindow) {
  EXPECT_EQ(query("title"), "Velquist");
  EXPECT_EQ(query("is_visible"), true);
  EXPECT_EQ(query("is_resizable"), true);
  EXPECT_EQ(query("is_decorated"), true);
  EXPECT_EQ(query("is_closable"), true);
  EXPECT_EQ(query("is_enabled"), true);
  EXPECT_EQ(query("is_maximizable"), false);
  EXPECT_EQ(query("is_minimizable"), true);
  EXPECT_EQ(query("is_maximized"), false);
  EXPECT_EQ(query("is_minimized"), false);
  EXPECT_EQ(query("is_fullscreen"), false);
  EXPECT_EQ(query("inner_size"), (Json{{"width", 800}, {"height", 600}}));
  EXPECT_EQ(query("scale_factor"), 1.0);
  EXPECT_TRUE(query("theme") == "light" || query("theme") == "dark");
  EXPECT_TRUE(query("inner_position").contains("x"));
  EXPECT_TRUE(query("outer_size")["width"].get<int>() >= 800);
  EXPECT_EQ(query("current_monitor")["size"], (Json{{"width", 1024}, {"height", 768}}));
  EXPECT_FALSE(window_query("close", GTK_WINDOW(window_), config_)) << "no such query";
  for (const auto name : kWindowQueryNames) {
    EXPECT_TRUE(window_query(name, GTK_WINDOW(window_), config_)) << name;
  }
}

TEST_F(WindowQueries, MaximizingFollowsTheSettings) {
  toggle_maximize(GTK_WINDOW(window_), config_);  // not maximizable: nothing happens
  testing::settle();
  EXPECT_EQ(query("is_maximized"), false);
  EXPECT_EQ(query("inner_size"), (Json{{"width", 800}, {"height", 600}}));
}

TEST(Monitors, TheDisplaysScreen) {
  VQ_REQUIRE_DISPLAY();
  const Json monitors = all_monitors();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0]["size"], (Json{{"width", 1024}, {"height", 768}}));
  EXPECT_EQ(monitors[0]["position"], (Json{{"x", 0}, {"y", 0}}));
  EXPECT_EQ(monitors[0]["scaleFactor"], 1.0);
  EXPECT_EQ(primary_monitor(), monitors[0]);
  EXPECT_EQ(monitor_at(10, 10), monitors[0]);
  EXPECT_TRUE(monitor_at(5000, 5000).is_null());
  EXPECT_TRUE(cursor_position().contains("x"));
}

}  // namespace
}  // namespace vq::shell
