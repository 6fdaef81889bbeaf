#include "shell/plugins/dialog_requests.hpp"

#include <cctype>
#include <filesystem>

#include "shell/plugins/args.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

Result<std::vector<FileFilter>, std::string> filters_of(const Json& options) {
  std::vector<FileFilter> filters;
  if (!options.contains("filters") || options["filters"].is_null()) {
    return filters;
  }
  const Json& list = options["filters"];
  if (!list.is_array()) {
    return Err{std::string("invalid type for key filters: expected a list")};
  }
  for (const auto& entry : list) {
    auto name = text_arg(entry, "name");
    if (!name) {
      return Err{"invalid filter: " + name.error()};
    }
    auto extensions = texts_arg(entry, "extensions");
    if (!extensions) {
      return Err{"invalid filter: " + extensions.error()};
    }
    for (auto& extension : *extensions) {
      if (extension.starts_with('.')) {
        extension.erase(0, 1);
      }
    }
    filters.push_back(FileFilter{std::move(*name), std::move(*extensions)});
  }
  return filters;
}

Result<FileRequest, std::string> file_request(const Json& args, bool may_pick_several) {
  auto options = options_arg(args);
  if (!options) {
    return Err{std::move(options).error()};
  }
  FileRequest request;
  auto filters = filters_of(*options);
  auto title = optional_text_arg(*options, "title");
  auto default_path = optional_text_arg(*options, "defaultPath");
  if (!filters || !title || !default_path) {
    return Err{!filters ? filters.error() : !title ? title.error() : default_path.error()};
  }
  request.filters = std::move(*filters);
  request.title = std::move(*title);
  request.default_path = std::move(*default_path);
  if (may_pick_several) {
    auto multiple = flag(*options, "multiple");
    auto directory = flag(*options, "directory");
    if (!multiple || !directory) {
      return Err{!multiple ? multiple.error() : directory.error()};
    }
    request.multiple = *multiple;
    request.directory = *directory;
  }
  return request;
}

Result<MessageKind, std::string> kind_of(const std::optional<std::string>& kind,
                                         MessageButtons buttons) {
  if (!kind) {
    return buttons == MessageButtons::ok ? MessageKind::info : MessageKind::question;
  }
  if (*kind == "info") {
    return MessageKind::info;
  }
  if (*kind == "warning") {
    return MessageKind::warning;
  }
  if (*kind == "error") {
    return MessageKind::error;
  }
  return Err{"unknown dialog kind \"" + *kind + "\": expected info, warning or error"};
}

}  // namespace

Result<FileRequest, std::string> open_request(const Json& args) {
  return file_request(args, true);
}

Result<FileRequest, std::string> save_request(const Json& args) {
  return file_request(args, false);
}

Result<MessageRequest, std::string> message_request(const Json& args, MessageButtons buttons) {
  auto message = text_arg(args, "message");
  if (!message) {
    return Err{std::move(message).error()};
  }
  std::optional<std::string> texts[4];
  const char* const keys[4] = {"title", "kind", "okLabel", "cancelLabel"};
  for (int i = 0; i < 4; ++i) {
    auto text = optional_text_arg(args, keys[i]);
    if (!text) {
      return Err{std::move(text).error()};
    }
    texts[i] = std::move(*text);
  }
  const auto& [title, kind_text, ok_label, cancel_label] = texts;
  auto kind = kind_of(kind_text, buttons);
  if (!kind) {
    return Err{std::move(kind).error()};
  }
  MessageRequest request{*message, title, *kind, buttons, "", ""};
  const bool yes_no = buttons == MessageButtons::yes_no;
  request.ok_label = ok_label.value_or(yes_no ? "Yes" : "Ok");
  if (buttons != MessageButtons::ok) {
    request.cancel_label = cancel_label.value_or(yes_no ? "No" : "Cancel");
  }
  return request;
}

std::string extension_pattern(std::string_view extension) {
  if (extension == "*") {
    return "*";
  }
  std::string pattern = "*.";
  for (const char c : extension) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(byte));
      pattern += static_cast<char>(std::toupper(byte));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += '\\';
      pattern += c;
    } else {
      pattern += c;
    }
  }
  return pattern;
}

StartPoint start_point(const std::optional<std::string>& default_path,
                       bool (*is_folder)(const std::string&), const UserFolders& user) {
  if (!default_path || default_path->empty()) {
    return {};
  }
  if (is_folder(*default_path)) {
    return StartPoint{*default_path, std::nullopt};
  }
  const std::filesystem::path path(*default_path);
  StartPoint start;
  if (path.has_filename()) {
    start.name = path.filename().string();
  }
  const std::string parent = path.parent_path().string();
  if (parent.empty()) {
    start.folder = user.documents && is_folder(*user.documents) ? *user.documents : user.home;
  } else if (path.is_absolute() && is_folder(parent)) {
    start.folder = parent;
  }
  return start;
}

}  // namespace vq::shell
