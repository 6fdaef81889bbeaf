#include "shell/plugins/fs_plugin.hpp"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <utility>

#include "fd_io.hpp"
#include "os_error.hpp"
#include "regular_file.hpp"
#include "shell/app.hpp"
#include "shell/bridge_message.hpp"
#include "shell/plugins/args.hpp"
#include "shell/plugins/json_writers.hpp"
#include "shell/plugins/resources_plugin.hpp"
#include "shell/plugins/whole_file.hpp"
#include "unique_fd.hpp"
#include "utf8.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

std::string failed(const char* action, const std::string& path, const std::string& why) {
  return std::string("failed to ") + action + " " + path + ": " + why;
}

std::string failed(const char* action, const std::string& path, const std::error_code& error) {
  return failed(action, path, os_error_text(error.value()));
}

// The longest answer the page is sent. A file's text takes at least its own length there, and its
// bytes, written as a list of numbers, at least two characters each; a larger file, or a longer
// line, could never be answered.
std::size_t answer_limit(const PluginCall& call) {
  return call.app.options().max_answer_bytes;
}

class OpenFile final : public Resource {
 public:
  explicit OpenFile(UniqueFd fd) : fd_(std::move(fd)) {}
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

class LineReader final : public Resource {
 public:
  LineReader(UniqueFd fd, std::size_t max_line_bytes)
      : fd_(std::move(fd)), max_line_bytes_(max_line_bytes) {}

  // The next line's JSON text, or nothing at the end.
  Result<std::optional<JsonText>, std::string> next() {
    const std::lock_guard lock(mutex_);
    if (too_long_) {
      return Err{too_long_text()};
    }
    auto line = next_line();
    if (!line) {
      if (line.error() == EFBIG) {
        too_long_ = true;
        return Err{too_long_text()};
      }
      return Err{"failed to read: " + os_error_text(line.error())};
    }
    if (!*line) {
      return std::optional<JsonText>();
    }
    std::string& text = **line;
    if (text.ends_with('\r')) {
      text.pop_back();
    }
    auto json = text_json(std::move(text));
    if (!json) {
      return Err{std::string("the file is not valid UTF-8 text")};
    }
    return json;
  }

 private:
  std::string too_long_text() const {
    return "failed to read: a line is too large for the page (more than " +
           mebibytes(max_line_bytes_) + ")";
  }

  // The next line without its line feed, or nothing at the end; fails with the errno value, EFBIG
  // for a line longer than max_line_bytes_. Each byte is searched once, so a long line costs no
  // more than short ones.
  Result<std::optional<std::string>, int> next_line() {
    for (;;) {
      const auto end = pending_.find('\n', searched_);
      if (end != std::string::npos) {
        std::string line = pending_.substr(start_, end - start_);
        start_ = searched_ = end + 1;
        return std::optional(std::move(line));
      }
      pending_.erase(0, std::exchange(start_, 0));
      searched_ = pending_.size();
      if (pending_.size() > max_line_bytes_) {
        return Err{EFBIG};
      }
      char buffer[64 * 1024];
      const ssize_t got = read_some(fd_.get(), buffer, sizeof buffer);
      if (got < 0) {
        return Err{errno};
      }
      if (got == 0) {
        searched_ = 0;
        return pending_.empty() ? std::nullopt : std::optional(std::exchange(pending_, {}));
      }
      pending_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  std::mutex mutex_;
  UniqueFd fd_;
  std::size_t max_line_bytes_;
  std::string pending_;  // read but not yet handed out, from start_ on
  std::size_t start_ = 0;
  std::size_t searched_ = 0;  // pending_ holds no line feed from start_ up to here
  bool too_long_ = false;     // a line was too long: the reader cannot go on
};

// The `recursive` option of mkdir and remove.
Result<bool, std::string> recursive_option(const Json& args) {
  auto options = options_arg(args);
  if (!options) {
    return Err{std::move(options).error()};
  }
  return flag(*options, "recursive");
}

// The `mode` option of the whole-file writes: the new file's permission bits.
Result<std::optional<mode_t>, std::string> mode_option(const Json& args) {
  auto options = options_arg(args);
  if (!options) {
    return Err{std::move(options).error()};
  }
  const auto mode = options->find("mode");
  if (mode == options->end() || mode->is_null()) {
    return std::optional<mode_t>();
  }
  if (!mode->is_number_integer() || mode->get<std::int64_t>() < 0 ||
      mode->get<std::int64_t>() > 0777) {
    return Err{std::string("invalid type for key mode: expected permission bits from 0 to 0o777")};
  }
  return std::optional<mode_t>(static_cast<mode_t>(mode->get<std::int64_t>()));
}

Result<int, std::string> open_flags(const Json& options) {
  const char* const names[] = {"read", "write", "append", "truncate", "create", "createNew"};
  bool set[6] = {};
  for (int i = 0; i < 6; ++i) {
    auto value = flag(options, names[i]);
    if (!value) {
      return Err{std::move(value).error()};
    }
    set[i] = *value;
  }
  const auto& [read, write, append, truncate, create, create_new] = set;
  const bool writes = write || append;
  if (!read && !writes) {
    return O_RDONLY | O_CLOEXEC;  // the plain default: open to read
  }
  int flags = (read && writes) ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  if (append) {
    flags |= O_APPEND;
  }
  if (writes && truncate) {
    flags |= O_TRUNC;
  }
  if (writes && create_new) {
    flags |= O_CREAT | O_EXCL;
  } else if (writes && create) {
    flags |= O_CREAT;
  }
  // A link planted at the path must not decide which file is written or created.
  if (writes) {
    flags |= O_NOFOLLOW;
  }
  return flags | O_CLOEXEC;
}

}  // namespace

FsPlugin::FsPlugin() : Plugin("fs") {
  static constexpr MemberCommandRow<FsPlugin> kCommands[] = {
      {"exists", RunOn::worker, &FsPlugin::exists},
      {"mkdir", RunOn::worker, &FsPlugin::mkdir},
      {"read_dir", RunOn::worker, &FsPlugin::read_dir},
      {"remove", RunOn::worker, &FsPlugin::remove},
      {"write_file", RunOn::worker, &FsPlugin::write_file},
      {"write_text_file", RunOn::worker, &FsPlugin::write_text_file},
      {"open", RunOn::worker, &FsPlugin::open},
      {"write", RunOn::worker, &FsPlugin::write},
      {"read_text_file_lines", RunOn::worker, &FsPlugin::read_text_file_lines},
  };
  // The reads answer a file's bytes or text, which they write as JSON text themselves.
  static constexpr MemberTextCommandRow<FsPlugin> kReads[] = {
      {"read_file", RunOn::worker, &FsPlugin::read_file},
      {"read_text_file", RunOn::worker, &FsPlugin::read_text_file},
      {"read_text_file_lines_next", RunOn::worker, &FsPlugin::read_text_file_lines_next},
  };
  add_commands(*this, kCommands);
  add_commands(*this, kReads);
}

Result<Startup, std::string> FsPlugin::start(App& app) {
  scope_ = std::make_unique<FsScope>(app.context().permissions.fs_scope);
  return Startup::go_on;
}

Result<std::string, std::string> FsPlugin::allowed_path(const Json& args) const {
  auto path = text_arg(args, "path");
  if (!path) {
    return Err{std::move(path).error()};
  }
  if (scope_ == nullptr || !scope_->is_allowed(*path)) {
    return Err{"forbidden path: " + *path};
  }
  return path;
}

PluginReply FsPlugin::exists(PluginCall& call) {
  auto path = allowed_path(call.args);
  if (!path) {
    return Err{std::move(path).error()};
  }
  std::error_code error;
  const bool there = fs::exists(*path, error);
  if (error) {
    return Err{failed("check", *path, error)};
  }
  return Json(there);
}

PluginReply FsPlugin::mkdir(PluginCall& call) {
  auto path = allowed_path(call.args);
  auto recursive = recursive_option(call.args);
  if (!path || !recursive) {
    return Err{!path ? path.error() : recursive.error()};
  }
  std::error_code error;
  if (*recursive) {
    fs::create_directories(*path, error);
  } else if (!fs::create_directory(*path, error) && !error) {
    error = std::make_error_code(std::errc::file_exists);
  }
  if (error) {
    return Err{failed("create the folder", *path, error)};
  }
  return Json();
}

PluginReply FsPlugin::read_dir(PluginCall& call) {
  auto path = allowed_path(call.args);
  if (!path) {
    return Err{std::move(path).error()};
  }
  std::error_code error;
  Json entries = Json::array();
  for (fs::directory_iterator it(*path, error), end; !error && it != end; it.increment(error)) {
    const auto type = it->symlink_status(error).type();
    const std::string name = it->path().filename().string();
    if (error || !is_valid_utf8(name)) {
      continue;  // gone meanwhile, or a name the page cannot hold
    }
    entries.push_back(Json{{"name", name},
                           {"isDirectory", type == fs::file_type::directory},
                           {"isFile", type == fs::file_type::regular},
                           {"isSymlink", type == fs::file_type::symlink}});
  }
  if (error) {
    return Err{failed("read the folder", *path, error)};
  }
  return entries;
}

PluginTextReply FsPlugin::read_file(PluginCall& call) {
  auto path = allowed_path(call.args);
  if (!path) {
    return Err{std::move(path).error()};
  }
  const std::size_t limit = answer_limit(call);
  auto contents = read_whole_file(*path, limit / 2);
  if (!contents) {
    return Err{failed("read", *path, contents.error())};
  }
  JsonText list = bytes_json(std::move(*contents));
  if (list.length > limit) {
    return Err{failed("read", *path,
                      "the file is too large for the page (" + mebibytes(list.length) +
                          " as a list of numbers, at most " + mebibytes(limit) + ")")};
  }
  return list;
}

PluginTextReply FsPlugin::read_text_file(PluginCall& call) {
  auto path = allowed_path(call.args);
  if (!path) {
    return Err{std::move(path).error()};
  }
  auto contents = read_whole_file(*path, answer_limit(call));
  if (!contents) {
    return Err{failed("read", *path, contents.error())};
  }
  auto text = text_json(std::move(*contents));
  if (!text) {
    return Err{failed("read", *path, "the file is not valid UTF-8 text")};
  }
  return std::move(*text);
}

PluginReply FsPlugin::remove(PluginCall& call) {
  auto path = allowed_path(call.args);
  auto recursive = recursive_option(call.args);
  if (!path || !recursive) {
    return Err{!path ? path.error() : recursive.error()};
  }
  std::error_code error;
  if (*recursive) {
    if (fs::remove_all(*path, error) == 0 && !error) {
      error = std::make_error_code(std::errc::no_such_file_or_directory);
    }
  } else if (!fs::remove(*path, error) && !error) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
  }
  if (error) {
    return Err{failed("remove", *path, error)};
  }
  return Json();
}

PluginReply FsPlugin::write_file(PluginCall& call) {
  auto path = allowed_path(call.args);
  auto contents = bytes_arg(call.args, "contents");
  auto mode = mode_option(call.args);
  if (!path || !contents || !mode) {
    return Err{!path ? path.error() : !contents ? contents.error() : mode.error()};
  }
  if (auto written = replace_whole_file(*path, *contents, *mode); !written) {
    return Err{failed("write", *path, written.error())};
  }
  return Json();
}

PluginReply FsPlugin::write_text_file(PluginCall& call) {
  auto path = allowed_path(call.args);
  auto contents = text_arg(call.args, "contents");
  auto mode = mode_option(call.args);
  if (!path || !contents || !mode) {
    return Err{!path ? path.error() : !contents ? contents.error() : mode.error()};
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents->data());
  if (auto written = replace_whole_file(*path, {bytes, contents->size()}, *mode); !written) {
    return Err{failed("write", *path, written.error())};
  }
  return Json();
}

PluginReply FsPlugin::open(PluginCall& call) {
  auto path = allowed_path(call.args);
  auto options = options_arg(call.args);
  if (!path || !options) {
    return Err{!path ? path.error() : options.error()};
  }
  auto flags = open_flags(*options);
  if (!flags) {
    return Err{std::move(flags).error()};
  }
  auto fd = open_regular_file(*path, *flags, 0666);
  if (!fd) {
    return Err{failed("open", *path, os_error_text(fd.error()))};
  }
  return Json(resources_of(call.app).add(std::make_shared<OpenFile>(std::move(*fd))));
}

PluginReply FsPlugin::write(PluginCall& call) {
  auto file = resources_of(call.app).get<OpenFile>(call.args);
  auto data = bytes_arg(call.args, "data");
  if (!file || !data) {
    return Err{!file ? file.error() : data.error()};
  }
  const ssize_t written = ::write((*file)->fd(), data->data(), data->size());
  if (written < 0) {
    return Err{"failed to write: " + os_error_text(errno)};
  }
  return Json(written);
}

PluginReply FsPlugin::read_text_file_lines(PluginCall& call) {
  auto path = allowed_path(call.args);
  if (!path) {
    return Err{std::move(path).error()};
  }
  auto fd = open_regular_file(*path, O_RDONLY);
  if (!fd) {
    return Err{failed("open", *path, os_error_text(fd.error()))};
  }
  return Json(
      resources_of(call.app).add(std::make_shared<LineReader>(std::move(*fd), answer_limit(call))));
}

PluginTextReply FsPlugin::read_text_file_lines_next(PluginCall& call) {
  auto reader = resources_of(call.app).get<LineReader>(call.args);
  if (!reader) {
    return Err{std::move(reader).error()};
  }
  auto line = (*reader)->next();
  if (!line) {
    return Err{std::move(line).error()};
  }
  if (!*line) {
    (void)resources_of(call.app).close(call.args);  // the end: nothing more to hold
    return JsonText{4, [](std::string& out) { out += "null"; }};
  }
  return std::move(**line);
}

}  // namespace vq::shell
