// The file-system commands, inside and outside the run-time scope.

#include "shell/plugins/fs_plugin.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "shell/bridge_message.hpp"
#include "shell_test_support.hpp"
#include "support/planted_files.hpp"
#include "unique_fd.hpp"
#include "utf8.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;
using testing::failed;
using testing::ok;

class FsCommands : public ::testing::Test {
 protected:
  explicit FsCommands(std::size_t max_answer_bytes = kMaxAnswerBytes)
      : shell_(plugins(), max_answer_bytes) {
    fs_ = shell_.app().plugin<FsPlugin>();
    shell_.start(*fs_);
  }

  static std::vector<std::unique_ptr<Plugin>> plugins() {
    std::vector<std::unique_ptr<Plugin>> list;
    list.push_back(std::make_unique<FsPlugin>());
    return list;
  }

  std::string allowed(const std::string& name) {
    const std::string path = folder_ / name;
    fs_->scope()->allow_path(path);
    return path;
  }

  static mode_t mode_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
  }

  testing::TempFolder folder_;
  testing::ShellApp shell_;
  FsPlugin* fs_ = nullptr;
};

TEST_F(FsCommands, EveryCommandRefusesAPathOutsideTheScope) {
  const std::string outside = folder_ / "not-chosen.json";
  testing::write_text(outside, "{}");
  const struct {
    const char* command;
    Json args;
  } cases[] = {
      {"exists", Json{{"path", outside}}},
      {"mkdir", Json{{"path", outside}, {"options", {{"recursive", true}}}}},
      {"read_dir", Json{{"path", folder_.path().string()}}},
      {"read_file", Json{{"path", outside}}},
      {"read_text_file", Json{{"path", outside}}},
      {"remove", Json{{"path", outside}, {"options", Json::object()}}},
      {"write_file", Json{{"path", outside}, {"contents", {1, 2}}}},
      {"write_text_file", Json{{"path", outside}, {"contents", "x"}}},
      {"open", Json{{"path", outside}, {"options", {{"write", true}}}}},
      {"read_text_file_lines", Json{{"path", outside}}},
      {"write_text_file", Json{{"path", "relative.json"}, {"contents", "x"}}},
  };
  for (const auto& [command, args] : cases) {
    const std::string path = args["path"];
    EXPECT_EQ(shell_.call(std::string("plugin:fs|") + command, args),
              failed("forbidden path: " + path))
        << command;
  }
  EXPECT_EQ(testing::read_text(outside), "{}");
  // A sibling of an allowed path, and the allowed path's folder, stay outside.
  allowed("chosen.json");
  EXPECT_EQ(shell_.failure("plugin:fs|exists", Json{{"path", folder_ / "chosen.json.bak"}}),
            "forbidden path: " + (folder_ / "chosen.json.bak"));
}

TEST_F(FsCommands, WriteTextFileCreatesAndReplacesTheChosenFile) {
  const std::string path = allowed("ヴェルクイストリカバリーファイル.json");
  const std::string text = R"({"uid":{"鍵":"-----BEGIN PRIVATE KEY-----\n…"}})";
  EXPECT_EQ(shell_.call("plugin:fs|write_text_file", Json{{"path", path}, {"contents", text}}),
            ok(nullptr));
  EXPECT_EQ(testing::read_text(path), text);
  EXPECT_EQ(
      mode_of(path), 0666 & ~[] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
      }());

  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(shell_.call("plugin:fs|write_text_file", Json{{"path", path}, {"contents", "short"}}),
            ok(nullptr));
  EXPECT_EQ(testing::read_text(path), "short");
  EXPECT_EQ(mode_of(path), 0600u) << "a replaced file keeps its permissions";
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// What the write commands send: {path, contents, options}, with the contents as the command
// takes them.
struct WriteCommand {
  const char* name;
  Json contents;
};
const WriteCommand kWriteCommands[] = {
    {"write_text_file", "new text"}, {"write_file", Json{'n', 'e', 'w', ' ', 't', 'e', 'x', 't'}}};

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A link planted where the page saves (the recovery file's folder may be shared) must not send
// the private keys elsewhere: the chosen path gets a new file, the link's target stays as it was.
TEST_F(FsCommands, AWriteReplacesALinkAtThePathNeverItsTarget) {
  namespace fs = std::filesystem;
  fs::create_directories(folder_.path() / "elsewhere" / "vqst");
  testing::write_text(folder_ / "elsewhere/notes", "someone else's file");
  testing::write_text(folder_ / "elsewhere/vqst/keylist.json", "{}");
  ASSERT_EQ(::chmod((folder_ / "elsewhere/notes").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((folder_ / "elsewhere/vqst/keylist.json").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string target;
  } links[] = {
      {"dangling link", folder_ / "elsewhere/created by the write"},
      {"link to an existing file", folder_ / "elsewhere/notes"},
      {"link to the key list", folder_ / "elsewhere/vqst/keylist.json"},
  };
  for (const auto& command : kWriteCommands) {
    for (const auto& link : links) {
      SCOPED_TRACE(std::string(command.name) + " at a " + link.name);
      const std::string path = allowed(link.name);
      fs::remove(path);
      fs::create_symlink(link.target, path);
      EXPECT_EQ(shell_.call(std::string("plugin:fs|") + command.name,
                            Json{{"path", path}, {"contents", command.contents}}),
                ok(nullptr));
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
      EXPECT_EQ(testing::read_text(path), "new text");
      EXPECT_EQ(mode_of(path), 0666 & ~current_umask()) << "a link is no file whose bits to keep";
    }
  }
  // A file opened for writing cannot replace the link, so the link is refused.
  const std::string path = allowed("opened link");
  fs::create_symlink(links[0].target, path);
  EXPECT_EQ(shell_.failure("plugin:fs|open",
                           Json{{"path", path}, {"options", {{"write", true}, {"create", true}}}}),
            "failed to open " + path + ": Too many levels of symbolic links (os error 40)");
  EXPECT_FALSE(fs::exists(folder_ / "elsewhere/created by the write"));
  EXPECT_EQ(testing::read_text(folder_ / "elsewhere/notes"), "someone else's file");
  EXPECT_EQ(testing::read_text(folder_ / "elsewhere/vqst/keylist.json"), "{}");
  EXPECT_EQ(mode_of(folder_ / "elsewhere/vqst/keylist.json"), 0600u);
}

TEST_F(FsCommands, FilesWithTheLongestNamesCanBeWritten) {
  std::string japanese;
  for (int i = 0; i < 78; ++i) {
    japanese += "鍵";
  }
  for (const std::string& name : {japanese + ".txt", std::string(255, 'n')}) {
    SCOPED_TRACE(name.size());
    const std::string path = allowed(name);
    for (const char* text : {"new", "replaced"}) {
      EXPECT_EQ(shell_.call("plugin:fs|write_text_file", Json{{"path", path}, {"contents", text}}),
                ok(nullptr));
      EXPECT_EQ(testing::read_text(path), text);
    }
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()),
                          std::filesystem::directory_iterator()),
            2)
      << "a temporary file was left behind";
}

// The recovery file holds private keys: with {mode} the file is made with those bits (less the
// umask), also where a more open file stood, and is never more open than asked.
TEST_F(FsCommands, TheModeOptionGivesTheFileItsPermissions) {
  const mode_t old_umask = ::umask(022);
  for (const auto& command : kWriteCommands) {
    SCOPED_TRACE(command.name);
    const std::string path = allowed(std::string(command.name) + ".json");
    const std::string call = std::string("plugin:fs|") + command.name;
    const struct {
      int mode;
      mode_t expected;
    } cases[] = {{0600, 0600}, {0640, 0640}, {0666, 0644}, {0400, 0400}, {0644, 0644}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.mode);
      EXPECT_EQ(shell_.call(call, Json{{"path", path},
                                       {"contents", command.contents},
                                       {"options", {{"mode", c.mode}}}}),
                ok(nullptr));
      EXPECT_EQ(testing::read_text(path), "new text");
      EXPECT_EQ(mode_of(path), c.expected);
    }
    for (const Json& bad : {Json("0600"), Json(-1), Json(010000), Json(1.5), Json(true)}) {
      EXPECT_EQ(shell_.failure(call, Json{{"path", path},
                                          {"contents", command.contents},
                                          {"options", {{"mode", bad}}}}),
                "invalid type for key mode: expected permission bits from 0 to 0o777")
          << bad;
    }
    EXPECT_EQ(mode_of(path), 0644u) << "a refused call changes nothing";
  }
  ::umask(old_umask);
}

// In a folder that others may write to, another user may plant the file that a write replaces:
// its bits (world-writable, set-user-id) must not pass to the user's new file. The user's own file
// hands over its ordinary bits only, with its group and its ACL.
TEST_F(FsCommands, AWriteWithoutAModeTakesOnlyTheOrdinaryBitsOfTheUsersOwnFile) {
  const vq::testing::ScopedUmask umask(022);
  vq::testing::NotPlanted not_planted;
  for (const auto& command : kWriteCommands) {
    for (const auto& planted : vq::testing::kPlantedFiles) {
      SCOPED_TRACE(std::string(command.name) + " over " + planted.name);
      const std::string path = allowed(std::string(command.name) + " " + planted.name);
      if (not_planted(vq::testing::plant(path, planted))) {
        continue;
      }
      EXPECT_EQ(shell_.call(std::string("plugin:fs|") + command.name,
                            Json{{"path", path}, {"contents", command.contents}}),
                ok(nullptr));
      EXPECT_EQ(testing::read_text(path), "new text");
      EXPECT_EQ(vq::testing::access_of(path), vq::testing::expected_access(planted));
    }
  }
  if (not_planted) {
    GTEST_SKIP() << not_planted.text();
  }
}

// The read commands run on the plugin's few workers: a pipe in the scope must fail at once, not
// hold a worker until someone writes to it.
TEST_F(FsCommands, ReadCommandsRefuseAPipeAtOnce) {
  const std::string pipe = allowed("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string not_regular = ": Invalid argument (os error 22)";
  const std::string no_reader = ": No such device or address (os error 6)";
  const struct {
    const char* command;
    Json options;
    std::string failure;
  } cases[] = {
      {"read_file", nullptr, "failed to read " + pipe + not_regular},
      {"read_text_file", nullptr, "failed to read " + pipe + not_regular},
      {"read_text_file_lines", nullptr, "failed to open " + pipe + not_regular},
      {"open", {{"read", true}}, "failed to open " + pipe + not_regular},
      {"open", {{"read", true}, {"write", true}}, "failed to open " + pipe + not_regular},
      {"open", {{"write", true}}, "failed to open " + pipe + no_reader},
      {"open", {{"append", true}, {"create", true}}, "failed to open " + pipe + no_reader},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.options.dump());
    Json args{{"path", pipe}};
    if (!c.options.is_null()) {
      args["options"] = c.options;
    }
    const auto answer = shell_.begin(std::string("plugin:fs|") + c.command, args);
    // A generous bound, only so that a blocked worker fails the test instead of hanging it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!*answer && std::chrono::steady_clock::now() < give_up) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool answered_at_once = answer->has_value();
    if (!answered_at_once) {
      // The other end of the pipe, opened and closed, lets the blocked worker go.
      UniqueFd(::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)).reset();
      testing::ShellApp::wait(answer);
    }
    EXPECT_TRUE(answered_at_once) << "the command waited for the other end of the pipe";
    EXPECT_EQ(Json::parse(answer->value_or("null")), failed(c.failure));
  }
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

TEST_F(FsCommands, WritesFailWithThePathAndTheSystemText) {
  const std::string path = allowed("missing-folder/a.json");
  EXPECT_EQ(shell_.failure("plugin:fs|write_text_file", Json{{"path", path}, {"contents", "x"}}),
            "failed to write " + path + ": No such file or directory (os error 2)");
  EXPECT_EQ(shell_.failure("plugin:fs|read_file", Json{{"path", path}}),
            "failed to read " + path + ": No such file or directory (os error 2)");
}

// Only a regular file or a link is replaced: whatever else stands at the path stays, and no
// temporary file is left beside it.
TEST_F(FsCommands, AWriteLeavesAFolderOrAPipeAtThePathAlone) {
  const std::string folder = allowed("folder");
  const std::string pipe = allowed("pipe");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(shell_.failure("plugin:fs|write_text_file", Json{{"path", folder}, {"contents", "x"}}),
            "failed to write " + folder + ": Is a directory (os error 21)");
  EXPECT_EQ(shell_.failure("plugin:fs|write_text_file", Json{{"path", pipe}, {"contents", "x"}}),
            "failed to write " + pipe + ": File exists (os error 17)");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 2);
}

TEST_F(FsCommands, BytesTravelAsNumbers) {
  const std::string path = allowed("data.bin");
  EXPECT_EQ(shell_.call("plugin:fs|write_file", Json{{"path", path}, {"contents", {0, 255, 10}}}),
            ok(nullptr));
  EXPECT_EQ(shell_.call("plugin:fs|read_file", Json{{"path", path}}), ok(Json{0, 255, 10}));
  EXPECT_EQ(shell_.failure("plugin:fs|read_text_file", Json{{"path", path}}),
            "failed to read " + path + ": the file is not valid UTF-8 text");
  for (const Json& bad : {Json{256}, Json{-1}, Json{"a"}, Json(1)}) {
    EXPECT_EQ(shell_.failure("plugin:fs|write_file", Json{{"path", path}, {"contents", bad}}),
              "invalid type for key contents: expected a list of bytes")
        << bad;
  }
}

TEST_F(FsCommands, FoldersCanBeMadeListedAndRemoved) {
  const std::string folder = allowed("keys");
  const std::string nested = allowed("keys/a/b");
  EXPECT_EQ(shell_.call("plugin:fs|exists", Json{{"path", folder}}), ok(false));
  EXPECT_EQ(shell_.call("plugin:fs|mkdir", Json{{"path", folder}, {"options", Json::object()}}),
            ok(nullptr));
  EXPECT_EQ(shell_.failure("plugin:fs|mkdir", Json{{"path", folder}}),
            "failed to create the folder " + folder + ": File exists (os error 17)");
  EXPECT_EQ(
      shell_.call("plugin:fs|mkdir", Json{{"path", nested}, {"options", {{"recursive", true}}}}),
      ok(nullptr));
  testing::write_text(folder + "/file.txt", "x");
  std::filesystem::create_symlink("file.txt", folder + "/link");

  Json entries = shell_.value("plugin:fs|read_dir", Json{{"path", folder}});
  std::sort(entries.begin(), entries.end(),
            [](const Json& a, const Json& b) { return a["name"] < b["name"]; });
  EXPECT_EQ(
      entries,
      (Json{
          {{"name", "a"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}},
          {{"name", "file.txt"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", false}},
          {{"name", "link"}, {"isDirectory", false}, {"isFile", false}, {"isSymlink", true}},
      }));

  EXPECT_EQ(shell_.failure("plugin:fs|remove", Json{{"path", folder}}),
            "failed to remove " + folder + ": Directory not empty (os error 39)");
  EXPECT_EQ(
      shell_.call("plugin:fs|remove", Json{{"path", folder}, {"options", {{"recursive", true}}}}),
      ok(nullptr));
  EXPECT_EQ(shell_.call("plugin:fs|exists", Json{{"path", folder}}), ok(false));
  EXPECT_EQ(shell_.failure("plugin:fs|remove", Json{{"path", folder}}),
            "failed to remove " + folder + ": No such file or directory (os error 2)");
  EXPECT_EQ(
      shell_.failure("plugin:fs|mkdir", Json{{"path", folder}, {"options", {{"recursive", 1}}}}),
      "invalid type for key recursive: expected a boolean");
}

TEST_F(FsCommands, OpenFilesAndLineReadersAreResources) {
  const std::string path = allowed("lines.txt");
  const Json rid = shell_.value(
      "plugin:fs|open", Json{{"path", path}, {"options", {{"write", true}, {"create", true}}}});
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(shell_.call("plugin:fs|write", Json{{"rid", rid}, {"data", {'a', '\n', 'b'}}}), ok(3));
  EXPECT_EQ(shell_.call("plugin:fs|write", Json{{"rid", rid}, {"data", {'\r', '\n', 'c'}}}), ok(3));
  EXPECT_EQ(shell_.call("plugin:resources|close", Json{{"rid", rid}}), ok(nullptr));
  EXPECT_EQ(shell_.call("plugin:fs|write", Json{{"rid", rid}, {"data", {'x'}}}),
            failed("resource id " + rid.dump() + " is invalid"));

  const Json lines = shell_.value("plugin:fs|read_text_file_lines", Json{{"path", path}});
  std::vector<Json> read;
  for (int i = 0; i < 4; ++i) {
    read.push_back(shell_.value("plugin:fs|read_text_file_lines_next", Json{{"rid", lines}}));
  }
  EXPECT_EQ(read, (std::vector<Json>{"a", "b", "c", nullptr}));
  EXPECT_EQ(shell_.call("plugin:resources|close", Json{{"rid", lines}}),
            failed("resource id " + lines.dump() + " is invalid"))
      << "the end of the lines releases the reader";
  EXPECT_EQ(
      shell_.failure("plugin:fs|open", Json{{"path", folder_ / "lines.txt"},
                                            {"options", {{"createNew", true}, {"write", true}}}}),
      "failed to open " + path + ": File exists (os error 17)");
}

// A file that could never be answered is refused before it is read or room is reserved for it,
// a sparse one of a terabyte included.
TEST_F(FsCommands, AFileTooLargeForThePageIsRefusedBeforeItIsRead) {
  const std::string text_limit = "the file is too large for the page (more than 128 MiB)";
  const std::string bytes_limit = "the file is too large for the page (more than 64 MiB)";
  const struct {
    const char* command;
    std::uintmax_t size;
    std::string why;
  } cases[] = {
      {"read_text_file", std::uintmax_t{1} << 40, text_limit},
      {"read_file", std::uintmax_t{1} << 40, bytes_limit},
      {"read_text_file", kMaxAnswerBytes + 1, text_limit},
      // Each byte takes at least two characters in the list of numbers.
      {"read_file", kMaxAnswerBytes / 2 + 1, bytes_limit},
      // Small enough to be read, but "0," for each of its bytes is one character too many.
      {"read_file", kMaxAnswerBytes / 2,
       "the file is too large for the page (129 MiB as a list of numbers, at most 128 MiB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " of " + std::to_string(c.size) + " bytes");
    const std::string path = allowed("sparse-" + std::to_string(c.size));
    testing::write_text(path, "");
    std::filesystem::resize_file(path, c.size);
    // The error alone, so that a failure does not print the file.
    EXPECT_EQ(shell_.call(std::string("plugin:fs|") + c.command, Json{{"path", path}})
                  .value("error", "no failure"),
              "failed to read " + path + ": " + c.why);
  }
}

// Lines longer than one read of the file, and lines that end right at or past a read's end, come
// back whole; a line longer than an answer may be is refused, and the reader stops there.
TEST_F(FsCommands, LongLinesAreReadWholeAndALineTooLargeForThePageIsRefused) {
  const std::vector<std::string> lines{std::string(65535, 'a'),   std::string(65536, 'b') + '\r',
                                       std::string(65537, 'c'),   "",
                                       std::string(5 << 20, 'd'), "short",
                                       std::string(3 << 20, 'e')};
  std::string text;
  for (const auto& line : lines) {
    text += line + '\n';
  }
  text.pop_back();  // the last line ends with the file
  const std::string path = allowed("long-lines.txt");
  testing::write_text(path, text);
  const Json rid = shell_.value("plugin:fs|read_text_file_lines", Json{{"path", path}});
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string expected = lines[i];
    if (expected.ends_with('\r')) {
      expected.pop_back();
    }
    const Json read = shell_.value("plugin:fs|read_text_file_lines_next", Json{{"rid", rid}});
    EXPECT_TRUE(read == expected) << "line " << i << " of " << expected.size() << " bytes";
  }
  EXPECT_EQ(shell_.value("plugin:fs|read_text_file_lines_next", Json{{"rid", rid}}), nullptr);

  const std::string endless = allowed("one-endless-line");
  testing::write_text(endless, "");
  std::filesystem::resize_file(endless, kMaxAnswerBytes + (1 << 20));
  const Json endless_rid = shell_.value("plugin:fs|read_text_file_lines", Json{{"path", endless}});
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(shell_.call("plugin:fs|read_text_file_lines_next", Json{{"rid", endless_rid}})
                  .value("error", "no failure"),
              "failed to read: a line is too large for the page (more than 128 MiB)");
  }
  EXPECT_EQ(shell_.call("plugin:resources|close", Json{{"rid", endless_rid}}), ok(nullptr));
}

// The JSON text that the page is sent for a value.
std::string sent_for(const Json& value) {
  return ok_envelope(json_text(value));
}

// The reads write their answers' JSON text themselves: the page must get the text that the JSON
// library writes for the same value, every escape included.
TEST_F(FsCommands, ReadsAnswerTheJsonTextOfTheirValues) {
  using namespace std::string_literals;
  std::string controls;
  for (char c = 0; c < 0x20; ++c) {
    controls += c;
  }
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) {
    every_byte += static_cast<char>(byte);
  }
  const struct {
    const char* name;
    std::string contents;
  } files[] = {
      {"nothing", ""},
      {"plain text", "Velquist locks files"},
      {"every control character and DEL", controls + "\x7f"},
      {"quotes, backslashes and slashes", R"("\/"\\)"},
      {"characters of two, three and four bytes", "ü 鍵 😀 \xF4\x8F\xBF\xBF"},
      {"escapes between plain runs", "a\0b\"c\nd\x01"s},
      {"every byte, which is no UTF-8", every_byte},
  };
  for (const auto& [name, contents] : files) {
    SCOPED_TRACE(name);
    const std::string path = allowed(name);
    testing::write_text(path, contents);
    const Json args{{"path", path}};
    const std::vector<std::uint8_t> bytes(contents.begin(), contents.end());
    EXPECT_EQ(testing::ShellApp::sent(shell_.begin("plugin:fs|read_file", args)),
              sent_for(Json(bytes)));
    if (is_valid_utf8(contents)) {
      EXPECT_EQ(testing::ShellApp::sent(shell_.begin("plugin:fs|read_text_file", args)),
                sent_for(Json(contents)));
    }
  }

  const std::vector<std::string> lines{R"(a"b\c/d)", "\t\x01\x1f\x7f", "鍵😀", "", "\0"s};
  std::string text;
  for (const auto& line : lines) {
    text += line + '\n';
  }
  const std::string path = allowed("lines");
  testing::write_text(path, text + "\xff");
  const Json rid = shell_.value("plugin:fs|read_text_file_lines", Json{{"path", path}});
  for (const auto& line : lines) {
    EXPECT_EQ(testing::ShellApp::sent(
                  shell_.begin("plugin:fs|read_text_file_lines_next", Json{{"rid", rid}})),
              sent_for(Json(line)));
  }
  EXPECT_EQ(shell_.failure("plugin:fs|read_text_file_lines_next", Json{{"rid", rid}}),
            "the file is not valid UTF-8 text");
  EXPECT_EQ(testing::ShellApp::sent(
                shell_.begin("plugin:fs|read_text_file_lines_next", Json{{"rid", rid}})),
            sent_for(nullptr));
}

class FsCommandsUnderASmallLimit : public FsCommands {
 protected:
  static constexpr std::size_t kLimit = 4096;
  FsCommandsUnderASmallLimit() : FsCommands(kLimit) {}
};

// An answer is counted as it is sent: {"ok":true,"value":} takes 20 bytes, a string's quotes two,
// a NUL six (\u0000), 255 and its comma four. One that fits exactly is answered, one byte more is
// refused, by the read where the file alone shows it, else as any other answer.
TEST_F(FsCommandsUnderASmallLimit, ReadsAreCountedAsTheyAreSent) {
  const std::string too_large = ": the answer is too large for the page (1 MiB, at most 1 MiB)";
  const std::size_t room = kLimit - 22;  // for a text
  static_assert((kLimit - 22) % 6 == 0);
  const struct {
    const char* name;
    const char* command;
    std::string contents;
    std::string refusal;  // none when answered; {path} stands for the file's path
  } cases[] = {
      {"text at the limit", "read_text_file", std::string(room, 'x'), ""},
      {"text one byte over", "read_text_file", std::string(room + 1, 'x'),
       "plugin:fs|read_text_file" + too_large},
      {"NUL characters at the limit", "read_text_file", std::string(room / 6, '\0'), ""},
      {"NUL characters one byte over", "read_text_file", std::string(room / 6, '\0') + 'x',
       "plugin:fs|read_text_file" + too_large},
      {"a file longer than the limit", "read_text_file", std::string(kLimit + 1, 'x'),
       "failed to read {path}: the file is too large for the page (more than 1 MiB)"},
      // 1018 numbers 255 and a two-digit one: 4076 characters with the brackets and commas.
      {"bytes at the limit", "read_file", std::string(1018, '\xff') + '\x0a', ""},
      {"bytes one byte over", "read_file", std::string(1018, '\xff') + '\x64',
       "plugin:fs|read_file" + too_large},
      {"bytes whose list alone is over", "read_file", std::string(1100, '\xff'),
       "failed to read {path}: the file is too large for the page (1 MiB as a list of numbers, at "
       "most 1 MiB)"},
      {"bytes that could never fit", "read_file", std::string(kLimit / 2 + 1, '\0'),
       "failed to read {path}: the file is too large for the page (more than 1 MiB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = allowed(c.name);
    testing::write_text(path, c.contents);
    const auto answer = shell_.begin(std::string("plugin:fs|") + c.command, Json{{"path", path}});
    const Json sent = testing::ShellApp::wait(answer);
    if (c.refusal.empty()) {
      EXPECT_EQ(answer->value_or("").size(), kLimit);
      const Json expected =
          c.command == std::string("read_file")
              ? Json(std::vector<std::uint8_t>(c.contents.begin(), c.contents.end()))
              : Json(c.contents);
      EXPECT_TRUE(sent.value("value", Json()) == expected);
    } else {
      std::string refusal = c.refusal;
      if (const auto at = refusal.find("{path}"); at != std::string::npos) {
        refusal.replace(at, 6, path);
      }
      EXPECT_EQ(sent.value("error", "no failure"), refusal);
    }
  }
}

// A line is counted as it is sent too; the reader goes on after a line too large to be sent, and
// stops at one that is longer than the limit itself.
TEST_F(FsCommandsUnderASmallLimit, LinesAreCountedAsTheyAreSent) {
  const std::size_t room = kLimit - 22;
  const std::string fits(room / 6, '\0');
  const std::string path = allowed("lines");
  testing::write_text(path, fits + '\n' + fits + "x\nafter\n" + std::string(kLimit + 1, 'x'));
  const Json rid = shell_.value("plugin:fs|read_text_file_lines", Json{{"path", path}});
  const Json next{{"rid", rid}};
  const auto first = shell_.begin("plugin:fs|read_text_file_lines_next", next);
  EXPECT_TRUE(testing::ShellApp::wait(first) == testing::ok(fits));
  EXPECT_EQ(first->value_or("").size(), kLimit);
  EXPECT_EQ(shell_.failure("plugin:fs|read_text_file_lines_next", next),
            "plugin:fs|read_text_file_lines_next: the answer is too large for the page (1 MiB, at "
            "most 1 MiB)");
  EXPECT_EQ(shell_.value("plugin:fs|read_text_file_lines_next", next), "after");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(shell_.failure("plugin:fs|read_text_file_lines_next", next),
              "failed to read: a line is too large for the page (more than 1 MiB)");
  }
}

}  // namespace
}  // namespace vq::shell
