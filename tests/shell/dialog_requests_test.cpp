// Reading the page's dialog requests, before any dialog shows.

#include "shell/plugins/dialog_requests.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vq::shell {
namespace {

using Json = nlohmann::json;

TEST(DialogRequests, OpenOptions) {
  auto request = open_request(Json::parse(R"({"options": {"multiple": true, "directory": false,
      "filters": [{"name": "Velquist", "extensions": ["vqst", ".json"]}], "title": "t",
      "defaultPath": "/d"}})"));
  ASSERT_TRUE(request) << request.error();
  EXPECT_TRUE(request->multiple);
  EXPECT_FALSE(request->directory);
  ASSERT_EQ(request->filters.size(), 1u);
  EXPECT_EQ(request->filters[0].name, "Velquist");
  EXPECT_EQ(request->filters[0].extensions, (std::vector<std::string>{"vqst", "json"}));
  EXPECT_EQ(request->title, "t");
  EXPECT_EQ(request->default_path, "/d");

  auto plain = open_request(Json{{"options", Json::object()}});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->multiple);
  EXPECT_TRUE(plain->filters.empty());
  EXPECT_FALSE(plain->title);
  EXPECT_TRUE(open_request(Json::object())) << "no options at all";
}

TEST(DialogRequests, MalformedFileRequestsAreRefused) {
  const struct {
    const char* args;
    const char* error;
  } cases[] = {
      {R"({"options": []})", "invalid type for key options: expected an object"},
      {R"({"options": {"multiple": "yes"}})", "invalid type for key multiple: expected a boolean"},
      {R"({"options": {"filters": {}}})", "invalid type for key filters: expected a list"},
      {R"({"options": {"filters": [{"extensions": ["a"]}]}})",
       "invalid filter: missing required key name"},
      {R"({"options": {"filters": [{"name": "A", "extensions": [1]}]}})",
       "invalid filter: invalid type for key extensions: expected a list of strings"},
      {R"({"options": {"defaultPath": 3}})", "invalid type for key defaultPath: expected a string"},
  };
  for (const auto& [args, error] : cases) {
    auto request = open_request(Json::parse(args));
    ASSERT_FALSE(request) << args;
    EXPECT_EQ(request.error(), error) << args;
  }
}

TEST(DialogRequests, MessageButtonsAndKinds) {
  const struct {
    const char* args;
    MessageButtons buttons;
    MessageKind kind;
    const char* ok;
    const char* cancel;
  } cases[] = {
      {R"({"message": "m", "kind": "warning", "okLabel": "Ok", "cancelLabel": "Cancel"})",
       MessageButtons::ok_cancel, MessageKind::warning, "Ok", "Cancel"},
      {R"({"message": "m"})", MessageButtons::ok_cancel, MessageKind::question, "Ok", "Cancel"},
      {R"({"message": "m"})", MessageButtons::yes_no, MessageKind::question, "Yes", "No"},
      {R"({"message": "m", "okLabel": "はい", "cancelLabel": "いいえ"})", MessageButtons::yes_no,
       MessageKind::question, "はい", "いいえ"},
      {R"({"message": "m", "kind": "error"})", MessageButtons::ok, MessageKind::error, "Ok", ""},
      {R"({"message": "m", "cancelLabel": "ignored"})", MessageButtons::ok, MessageKind::info, "Ok",
       ""},
  };
  for (const auto& c : cases) {
    auto request = message_request(Json::parse(c.args), c.buttons);
    ASSERT_TRUE(request) << c.args;
    EXPECT_EQ(request->message, "m");
    EXPECT_EQ(request->kind, c.kind) << c.args;
    EXPECT_EQ(request->ok_label, c.ok) << c.args;
    EXPECT_EQ(request->cancel_label, c.cancel) << c.args;
  }
  EXPECT_EQ(message_request(Json::object(), MessageButtons::ok).error(),
            "missing required key message");
  EXPECT_EQ(message_request(Json{{"message", "m"}, {"kind", "fatal"}}, MessageButtons::ok).error(),
            "unknown dialog kind \"fatal\": expected info, warning or error");
  EXPECT_EQ(message_request(Json{{"message", "m"}, {"title", 1}}, MessageButtons::ok).error(),
            "invalid type for key title: expected a string");
}

TEST(DialogRequests, ExtensionPatternsIgnoreLetterCase) {
  EXPECT_EQ(extension_pattern("vqst"), "*.[vV][qQ][sS][tT]");
  EXPECT_EQ(extension_pattern("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(extension_pattern("mp4"), "*.[mM][pP]4");
  EXPECT_EQ(extension_pattern("*"), "*");
  EXPECT_EQ(extension_pattern("a[1]"), "*.[aA]\\[1\\]");
}

TEST(DialogRequests, WhereAChooserStarts) {
  static const std::set<std::string> folders{"/home/u", "/home/u/docs"};
  const auto is_folder = [](const std::string& path) { return folders.contains(path); };
  const struct {
    std::optional<std::string> default_path;
    std::optional<std::string> folder;
    std::optional<std::string> name;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"/home/u/docs", "/home/u/docs", std::nullopt},
      {"/home/u/report.pdf.vqst", "/home/u", "report.pdf.vqst"},
      {"/nowhere/report.pdf", std::nullopt, "report.pdf"},
      {"ヴェルクイストリカバリーファイル.json", std::nullopt,
       "ヴェルクイストリカバリーファイル.json"},
  };
  for (const auto& c : cases) {
    const StartPoint start = start_point(c.default_path, is_folder);
    EXPECT_EQ(start.folder, c.folder) << c.default_path.value_or("(none)");
    EXPECT_EQ(start.name, c.name) << c.default_path.value_or("(none)");
  }
}

}  // namespace
}  // namespace vq::shell
