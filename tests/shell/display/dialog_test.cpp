// File choosers and message boxes shown for real on the private display and answered the way a
// user would.

#include <gtest/gtest.h>

#include "display_support.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/plugins/dialog_plugin.hpp"
#include "shell/plugins/fs_plugin.hpp"
#include "shell_test_support.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

using OwnedText = GCharPtr;

std::string text_of(char* owned) {
  const OwnedText text(owned);
  return text ? text.get() : "";
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    VQ_REQUIRE_DISPLAY();
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<DialogPlugin>());
    plugins.push_back(std::make_unique<FsPlugin>());
    shell_ = std::make_unique<testing::ShellApp>(std::move(plugins));
    fs_ = shell_->app().plugin<FsPlugin>();
    shell_->start(*fs_);
    for (const char* name : {"a.vqst", "b.VQST", "c.txt"}) {
      testing::write_text(folder_ / name, name);
    }
    std::filesystem::create_directory(folder_ / "sub");
  }

  static GtkFileChooser* file_chooser() {
    GtkWidget* dialog = testing::shown_toplevel(
        [](GtkWidget* widget) { return GTK_IS_FILE_CHOOSER_DIALOG(widget); });
    return dialog != nullptr ? GTK_FILE_CHOOSER(dialog) : nullptr;
  }

  // Selects the paths in the chooser once its folder has loaded. The chooser selects one file
  // at a time, so several are picked by selecting all and leaving out `others`.
  static void select(GtkFileChooser* chooser, const std::vector<std::string>& paths,
                     const std::vector<std::string>& others = {}) {
    testing::wait_for([&]() -> GtkWidget* {
      if (paths.size() == 1) {
        gtk_file_chooser_select_filename(chooser, paths.front().c_str());
      } else {
        gtk_file_chooser_select_all(chooser);
        for (const auto& other : others) {
          gtk_file_chooser_unselect_filename(chooser, other.c_str());
        }
      }
      GSList* selected = gtk_file_chooser_get_filenames(chooser);
      const guint count = g_slist_length(selected);
      g_slist_free_full(selected, g_free);
      return count == paths.size() ? GTK_WIDGET(chooser) : nullptr;
    });
  }

  static std::vector<std::string> filter_names(GtkFileChooser* chooser) {
    std::vector<std::string> names;
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* item = filters; item != nullptr; item = item->next) {
      names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data)));
    }
    g_slist_free(filters);
    return names;
  }

  static bool filter_takes(GtkFileChooser* chooser, const char* name) {
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    return gtk_file_filter_filter(gtk_file_chooser_get_filter(chooser), &info);
  }

  testing::TempFolder folder_;
  std::unique_ptr<testing::ShellApp> shell_;
  FsPlugin* fs_ = nullptr;
};

TEST_F(Dialogs, OpenOneFileWithFiltersTitleAndDefaultPath) {
  auto call =
      shell_->begin("plugin:dialog|open",
                    Json{{"options",
                          {{"title", "施錠するファイル"},
                           {"defaultPath", folder_.path().string()},
                           {"filters", {{{"name", "Velquist"}, {"extensions", {"vqst"}}}}}}}});
  GtkFileChooser* chooser = file_chooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(chooser)), std::string("施錠するファイル"));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(chooser)));
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(chooser));
  EXPECT_EQ(text_of(gtk_file_chooser_get_current_folder(chooser)), folder_.path().string());
  EXPECT_EQ(filter_names(chooser), std::vector<std::string>{"Velquist"});
  EXPECT_TRUE(filter_takes(chooser, "a.vqst"));
  EXPECT_TRUE(filter_takes(chooser, "b.VQST"));
  EXPECT_FALSE(filter_takes(chooser, "c.txt"));

  const std::string chosen = folder_ / "a.vqst";
  EXPECT_FALSE(fs_->scope()->is_allowed(chosen));
  select(chooser, {chosen});
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(testing::ShellApp::wait(call), testing::ok(chosen));
  EXPECT_TRUE(fs_->scope()->is_allowed(chosen)) << "a chosen path joins the fs scope";
  EXPECT_EQ(shell_->value("plugin:fs|read_text_file", Json{{"path", chosen}}), "a.vqst");
}

TEST_F(Dialogs, OpenSeveralFilesAnswersAList) {
  auto call = shell_->begin(
      "plugin:dialog|open",
      Json{{"options", {{"multiple", true}, {"defaultPath", folder_.path().string()}}}});
  GtkFileChooser* chooser = file_chooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
  const std::vector<std::string> chosen{folder_ / "a.vqst", folder_ / "c.txt"};
  select(chooser, chosen, {folder_ / "b.VQST", folder_ / "sub"});
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  Json answer = testing::ShellApp::wait(call);
  ASSERT_EQ(answer["ok"], true) << answer;
  std::vector<std::string> paths = answer["value"];
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, chosen);
  for (const auto& path : chosen) {
    EXPECT_TRUE(fs_->scope()->is_allowed(path)) << path;
  }
  EXPECT_FALSE(fs_->scope()->is_allowed(folder_ / "b.VQST"));
}

TEST_F(Dialogs, OpenAFolder) {
  auto call = shell_->begin(
      "plugin:dialog|open",
      Json{{"options", {{"directory", true}, {"defaultPath", folder_.path().string()}}}});
  GtkFileChooser* chooser = file_chooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  select(chooser, {folder_ / "sub"});
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(testing::ShellApp::wait(call), testing::ok(folder_ / "sub"));
  EXPECT_TRUE(fs_->scope()->is_allowed(folder_ / "sub"));
}

TEST_F(Dialogs, CancellingAnswersNullAndAllowsNothing) {
  auto call =
      shell_->begin("plugin:dialog|open", Json{{"options", {{"defaultPath", folder_ / "a.vqst"}}}});
  GtkFileChooser* chooser = file_chooser();
  ASSERT_NE(chooser, nullptr);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  EXPECT_EQ(testing::ShellApp::wait(call), testing::ok(nullptr));
  EXPECT_FALSE(fs_->scope()->is_allowed(folder_ / "a.vqst"));
}

TEST_F(Dialogs, SaveProposesTheDefaultPathAndTheAnswerMayBeWritten) {
  const std::string proposed = folder_ / "ヴェルクイストリカバリーファイル.json";
  auto call = shell_->begin("plugin:dialog|save",
                            Json{{"options",
                                  {{"defaultPath", proposed},
                                   {"filters", {{{"name", "JSON"}, {"extensions", {"json"}}}}}}}});
  GtkFileChooser* chooser = file_chooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
  EXPECT_EQ(text_of(gtk_file_chooser_get_current_name(chooser)),
            "ヴェルクイストリカバリーファイル.json");
  EXPECT_EQ(text_of(gtk_file_chooser_get_current_folder(chooser)), folder_.path().string());
  EXPECT_EQ(filter_names(chooser), std::vector<std::string>{"JSON"});
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(testing::ShellApp::wait(call), testing::ok(proposed));

  EXPECT_EQ(shell_->call("plugin:fs|write_text_file", Json{{"path", proposed}, {"contents", "{}"}}),
            testing::ok(nullptr));
  EXPECT_EQ(testing::read_text(proposed), "{}");
  const std::string elsewhere = folder_ / "elsewhere.json";
  EXPECT_EQ(
      shell_->call("plugin:fs|write_text_file", Json{{"path", elsewhere}, {"contents", "{}"}}),
      testing::failed("forbidden path: " + elsewhere));
}

TEST_F(Dialogs, MessageBoxesAnswerWithTheButtonPressed) {
  const struct {
    const char* command;
    Json args;
    GtkMessageType type;
    const char* ok_label;
    const char* cancel_label;  // nullptr: no such button
    GtkResponseType pressed;
    Json answer;
  } cases[] = {
      {"confirm",
       Json{{"message", "この宛先を削除しますか？"},
            {"title", "確認"},
            {"kind", "warning"},
            {"okLabel", "Ok"},
            {"cancelLabel", "Cancel"}},
       GTK_MESSAGE_WARNING, "Ok", "Cancel", GTK_RESPONSE_OK, true},
      {"confirm", Json{{"message", "m"}, {"kind", "warning"}}, GTK_MESSAGE_WARNING, "Ok", "Cancel",
       GTK_RESPONSE_CANCEL, false},
      {"ask", Json{{"message", "m"}}, GTK_MESSAGE_QUESTION, "Yes", "No", GTK_RESPONSE_OK, true},
      {"ask", Json{{"message", "m"}}, GTK_MESSAGE_QUESTION, "Yes", "No", GTK_RESPONSE_CANCEL,
       false},
      {"message", Json{{"message", "m"}, {"kind", "error"}}, GTK_MESSAGE_ERROR, "Ok", nullptr,
       GTK_RESPONSE_OK, nullptr},
      {"confirm", Json{{"message", "closed with Escape"}}, GTK_MESSAGE_QUESTION, "Ok", "Cancel",
       GTK_RESPONSE_DELETE_EVENT, false},
  };
  for (const auto& c : cases) {
    auto call = shell_->begin(std::string("plugin:dialog|") + c.command, c.args);
    GtkWidget* dialog =
        testing::shown_toplevel([](GtkWidget* widget) { return GTK_IS_MESSAGE_DIALOG(widget); });
    ASSERT_NE(dialog, nullptr) << c.args;
    gchar* text = nullptr;
    GtkMessageType type{};
    g_object_get(dialog, "text", &text, "message-type", &type, nullptr);
    EXPECT_EQ(text_of(text), c.args["message"].get<std::string>());
    EXPECT_EQ(type, c.type) << c.args;
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    if (c.args.contains("title")) {
      EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(dialog)), c.args["title"].get<std::string>());
    }
    GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(ok)), std::string(c.ok_label));
    EXPECT_EQ(cancel != nullptr, c.cancel_label != nullptr) << c.args;
    if (cancel != nullptr && c.cancel_label != nullptr) {
      EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(cancel)), std::string(c.cancel_label));
    }
    if (c.pressed == GTK_RESPONSE_DELETE_EVENT) {
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    } else {
      gtk_button_clicked(GTK_BUTTON(c.pressed == GTK_RESPONSE_OK ? ok : cancel));
    }
    EXPECT_EQ(testing::ShellApp::wait(call), testing::ok(c.answer)) << c.args;
  }
}

TEST_F(Dialogs, MalformedRequestsShowNothing) {
  EXPECT_EQ(shell_->call("plugin:dialog|confirm", Json{{"kind", "warning"}}),
            testing::failed("missing required key message"));
  EXPECT_EQ(shell_->call("plugin:dialog|open", Json{{"options", {{"filters", "vqst"}}}}),
            testing::failed("invalid type for key filters: expected a list"));
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(item->data)));
  }
  g_list_free(windows);
}

}  // namespace
}  // namespace vq::shell
