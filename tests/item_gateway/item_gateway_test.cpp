#include "gateway/item_gateway.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "support/test_keys.hpp"

namespace vq {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::to_bytes;
using testing::write_text;

std::string as_text(const crypto::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

mode_t permission_bits(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

using Read = Result<crypto::Bytes, std::string> (ItemGateway::*)(const fs::path&) const;
using Write = Result<void, std::string> (ItemGateway::*)(const fs::path&,
                                                         std::span<const std::uint8_t>) const;

struct Operations {
  const char* name;
  Read read;
  const char* read_failure;
  Write write;
  const char* write_failure;
};

const Operations kOperations[] = {
    {"item", &ItemGateway::get_item, "failed to get item.", &ItemGateway::create_item,
     "failed to create item."},
    {"locked item", &ItemGateway::get_locked_item, "failed to get locked item.",
     &ItemGateway::create_locked_item, "failed to create locked item."},
};

class ItemGatewayTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ItemGateway gateway_;
};

TEST_F(ItemGatewayTest, ReadsWholeFilesOfAnySize) {
  for (const auto& operations : kOperations) {
    for (const std::size_t size : {0, 1, 4096, 70001, 3 * 1024 * 1024 + 5}) {
      SCOPED_TRACE(std::string(operations.name) + " of " + std::to_string(size) + " bytes");
      std::string content(size, '\0');
      for (std::size_t i = 0; i < size; ++i) {
        content[i] = static_cast<char>(i * 7 + i / 251);
      }
      write_text(dir_ / "file", content);
      auto read = (gateway_.*operations.read)(dir_ / "file");
      ASSERT_TRUE(read);
      EXPECT_EQ(as_text(*read), content);
    }
  }
}

TEST_F(ItemGatewayTest, ReadFailures) {
  fs::create_directory(dir_ / "folder");
  for (const auto& operations : kOperations) {
    for (const char* name : {"missing", "folder"}) {
      SCOPED_TRACE(std::string(operations.name) + ": " + name);
      EXPECT_EQ((gateway_.*operations.read)(dir_ / name).error(), operations.read_failure);
    }
  }
}

TEST_F(ItemGatewayTest, WritesNewFilesWithTheUsualPermissions) {
  const mode_t old_umask = ::umask(022);
  for (const auto& operations : kOperations) {
    SCOPED_TRACE(operations.name);
    const auto path = dir_ / operations.name;
    ASSERT_TRUE((gateway_.*operations.write)(path, to_bytes("new content")));
    EXPECT_EQ(read_text(path), "new content");
    EXPECT_EQ(permission_bits(path), 0644u);
    ASSERT_TRUE((gateway_.*operations.write)(path, {}));
    EXPECT_EQ(read_text(path), "");
  }
  ::umask(old_umask);
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"item", "locked item"}));
}

TEST_F(ItemGatewayTest, ReplacingAFileKeepsItsPermissions) {
  const auto path = dir_ / "private";
  write_text(path, "a longer old content");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(gateway_.create_item(path, to_bytes("short")));
  EXPECT_EQ(read_text(path), "short");
  EXPECT_EQ(permission_bits(path), 0600u);
}

TEST_F(ItemGatewayTest, WriteFailuresLeaveTheFileSystemAsItWas) {
  fs::create_directory(dir_ / "folder");
  write_text(dir_ / "folder" / "inside", "kept");
  for (const auto& operations : kOperations) {
    for (const char* target : {"missing/file", "folder", "folder/inside/below"}) {
      SCOPED_TRACE(std::string(operations.name) + " at " + target);
      EXPECT_EQ((gateway_.*operations.write)(dir_ / target, to_bytes("x")).error(),
                operations.write_failure);
    }
  }
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"folder"});
  EXPECT_EQ(names_in(dir_ / "folder"), std::vector<std::string>{"inside"});
  EXPECT_EQ(read_text(dir_ / "folder" / "inside"), "kept");
}

// A write that the system cuts short (here: the file-size limit) must not cost the user the file
// that stood at the path, nor leave a half-written one.
TEST_F(ItemGatewayTest, AWriteCutShortKeepsTheOldFileWhole) {
  const std::string old_content(3000, 'o');
  write_text(dir_ / "existing", old_content);
  const std::string report = testing::run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{.rlim_cur = 1024, .rlim_max = 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return std::string("setrlimit failed");
    }
    const crypto::Bytes big(8192, 'n');
    std::string outcome;
    for (const char* name : {"existing", "new"}) {
      auto written = gateway_.create_item(dir_ / name, big);
      outcome += written ? std::string("written;") : written.error() + ";";
    }
    return outcome;
  });
  EXPECT_EQ(report, "failed to create item.;failed to create item.;");
  EXPECT_EQ(read_text(dir_ / "existing"), old_content);
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"existing"});
}

// A link planted at the output path (in an unpacked archive, or a folder others can write to)
// must not decide where the bytes go: the chosen path gets a new file and the link's target is
// neither created nor changed.
TEST_F(ItemGatewayTest, ALinkAtTheOutputIsReplacedNeverFollowed) {
  fs::create_directories(dir_ / "elsewhere" / "vqst");
  write_text(dir_ / "elsewhere" / "notes", "someone else's file");
  write_text(dir_ / "elsewhere" / "vqst" / "keylist.json", "{}");
  fs::permissions(dir_ / "elsewhere" / "vqst" / "keylist.json",
                  fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("vqst/keylist.json", dir_ / "elsewhere" / "to the key list");

  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  };
  const auto link_to = [](fs::path target) {
    return [target](const fs::path& link) { fs::create_symlink(target, link); };
  };
  const Case cases[] = {
      {"dangling link", link_to(dir_ / "elsewhere" / "created by the write")},
      {"relative dangling link", link_to("elsewhere/created by the write")},
      {"link to an existing file", link_to(dir_ / "elsewhere" / "notes")},
      {"link to the key list", link_to(dir_ / "elsewhere" / "vqst" / "keylist.json")},
      {"link to a link", link_to(dir_ / "elsewhere" / "to the key list")},
      {"loop of links",
       [&](const fs::path& link) {
         fs::remove(dir_ / "loop back");
         fs::create_symlink("loop back", link);
         fs::create_symlink(link.filename(), dir_ / "loop back");
       }},
  };
  const mode_t old_umask = ::umask(022);
  for (const auto& operations : kOperations) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(operations.name) + " at a " + c.name);
      const auto path = dir_ / c.name;
      fs::remove(path);
      c.plant(path);
      const std::string content = std::string(operations.name) + " written at " + c.name;
      ASSERT_TRUE((gateway_.*operations.write)(path, to_bytes(content)));
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
      EXPECT_EQ(read_text(path), content);
      EXPECT_EQ(permission_bits(path), 0644u) << "a link is no file whose bits to keep";
    }
  }
  ::umask(old_umask);
  EXPECT_EQ(names_in(dir_ / "elsewhere"),
            (std::vector<std::string>{"notes", "to the key list", "vqst"}));
  EXPECT_EQ(fs::read_symlink(dir_ / "elsewhere" / "to the key list"), "vqst/keylist.json");
  EXPECT_EQ(read_text(dir_ / "elsewhere" / "notes"), "someone else's file");
  EXPECT_EQ(read_text(dir_ / "elsewhere" / "vqst" / "keylist.json"), "{}");
  EXPECT_EQ(permission_bits(dir_ / "elsewhere" / "vqst" / "keylist.json"), 0600u);
}

// Any valid name can be written: what is written beside the file first must not need more room
// than the name itself.
TEST_F(ItemGatewayTest, WritesFilesWithTheLongestNames) {
  std::string japanese;
  for (int i = 0; i < 78; ++i) {
    japanese += "鍵";
  }
  for (const std::string& name : {japanese + ".txt", std::string(255, 'n')}) {
    SCOPED_TRACE(name.size());
    ASSERT_TRUE(gateway_.create_locked_item(dir_ / name, to_bytes("long")));
    EXPECT_EQ(read_text(dir_ / name), "long");
    ASSERT_TRUE(gateway_.create_locked_item(dir_ / name, to_bytes("replaced")));
    EXPECT_EQ(read_text(dir_ / name), "replaced");
  }
  EXPECT_EQ(names_in(dir_.path()).size(), 2u) << "a temporary file was left behind";
}

// Commands run while the window waits for them: a pipe or a device at a path must fail at once,
// never wait for the other end of a pipe or read a device without end.
TEST_F(ItemGatewayTest, OnlyRegularFilesAreReadAndOnlyRegularFilesReplaced) {
  const auto pipe = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto unix_socket = dir_ / "socket";
  ::sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
  unix_socket.string().copy(address.sun_path, sizeof address.sun_path - 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const ::sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("pipe", dir_ / "link to the pipe");

  for (const auto& operations : kOperations) {
    for (const fs::path& path : {pipe, dir_ / "link to the pipe", fs::path("/dev/zero"),
                                 fs::path("/dev/null"), unix_socket}) {
      SCOPED_TRACE(std::string(operations.name) + " from " + path.string());
      const auto report = testing::run_in_child_within(10, [&] {
        auto read = (gateway_.*operations.read)(path);
        return read ? "read " + std::to_string(read->size()) + " bytes" : read.error();
      });
      EXPECT_EQ(report, operations.read_failure);
    }
    for (const fs::path& path : {pipe, unix_socket}) {
      SCOPED_TRACE(std::string(operations.name) + " to " + path.string());
      const auto report = testing::run_in_child_within(10, [&] {
        auto written = (gateway_.*operations.write)(path, to_bytes("x"));
        return written ? std::string("written") : written.error();
      });
      EXPECT_EQ(report, operations.write_failure);
    }
  }
  ::close(listener);
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_socket(unix_socket));
  EXPECT_EQ(names_in(dir_.path()),
            (std::vector<std::string>{"link to the pipe", "pipe", "socket"}));
}

}  // namespace
}  // namespace vq
