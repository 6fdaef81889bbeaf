#pragma once

// The page's requests for file and message dialogs, read and checked before any dialog shows.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace vq::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for any file
};

struct FileRequest {
  bool multiple = false;
  bool directory = false;
  std::vector<FileFilter> filters;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
};

// {options: {multiple, directory, filters: [{name, extensions}], title, defaultPath}}
Result<FileRequest, std::string> open_request(const nlohmann::json& args);
// {options: {defaultPath, filters, title}}
Result<FileRequest, std::string> save_request(const nlohmann::json& args);

enum class MessageKind { info, warning, error, question };
enum class MessageButtons { ok, ok_cancel, yes_no };

struct MessageRequest {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::info;
  MessageButtons buttons = MessageButtons::ok;
  std::string ok_label;
  std::string cancel_label;  // empty for a dialog with one button
};

// {message, title, kind: "info"|"warning"|"error", okLabel, cancelLabel}. Without a kind, a
// question has the question look. The buttons read "Ok"/"Cancel" or "Yes"/"No" unless labelled.
Result<MessageRequest, std::string> message_request(const nlohmann::json& args,
                                                    MessageButtons buttons);

// A file-name pattern for `*.extension` in any letter case ("vqst" → "*.[vV][qQ][sS][tT]").
std::string extension_pattern(std::string_view extension);

// Where a chooser starts: the folder to show and the name to propose, from a default path.
struct StartPoint {
  std::optional<std::string> folder;
  std::optional<std::string> name;
};
// The user's folders that a default path of a bare name starts in: the documents folder when it
// exists, else the home folder. A chooser given no folder shows the program's working folder.
struct UserFolders {
  std::optional<std::string> documents;  // none when the user has not named one
  std::string home;
};
// `is_folder` tells whether a path names an existing folder.
StartPoint start_point(const std::optional<std::string>& default_path,
                       bool (*is_folder)(const std::string&), const UserFolders& user);

}  // namespace vq::shell
