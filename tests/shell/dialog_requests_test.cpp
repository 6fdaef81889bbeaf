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
  const UserFolders with_documents{"/home/u/docs", "/home/u"};
  const UserFolders documents_gone{"/home/u/Dokumente", "/home/u"};
  const UserFolders no_documents{std::nullopt, "/home/u"};
  const struct {
    const char* what;
    std::optional<std::string> default_path;
    UserFolders user;
    std::optional<std::string> folder;
    std::optional<std::string> name;
  } cases[] = {
      {"no default path", std::nullopt, with_documents, std::nullopt, std::nullopt},
      {"an empty default path", "", with_documents, std::nullopt, std::nullopt},
      {"a folder", "/home/u/docs", no_documents, "/home/u/docs", std::nullopt},
      {"a file in a folder", "/home/u/report.pdf.vqst", with_documents, "/home/u",
       "report.pdf.vqst"},
      {"a file in a missing folder", "/nowhere/report.pdf", with_documents, std::nullopt,
       "report.pdf"},
      {"a bare name, documents folder", "ヴェルクイストリカバリーファイル.json", with_documents,
       "/home/u/docs", "ヴェルクイストリカバリーファイル.json"},
      {"a bare name, documents folder missing", "report.pdf", documents_gone, "/home/u",
       "report.pdf"},
      {"a bare name, no documents folder", "report.pdf", no_documents, "/home/u", "report.pdf"},
  };
  for (const auto& c : cases) {
    const StartPoint start = start_point(c.default_path, is_folder, c.user);
    EXPECT_EQ(start.folder, c.folder) << c.what;
    EXPECT_EQ(start.name, c.name) << c.what;
  }
}

}  // namespace
}  // namespace vq::shell
