#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "folder_lock.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace vq {
namespace {

using testing::TempDir;

// A child process that takes the lock on `folder`, says so through a pipe and holds the lock
// for `hold_ms`, then leaves `marker` behind and ends.
pid_t hold_in_child(const std::filesystem::path& folder, int hold_ms,
                    const std::filesystem::path& marker = {}) {
  int ready[2];
  if (::pipe(ready) != 0) {
    return -1;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    auto lock = FolderLock::open(folder);
    if (!lock || !lock->try_lock().value()) {
      ::_exit(1);
    }
    if (::write(ready[1], "x", 1) != 1) {
      ::_exit(1);
    }
    ::usleep(static_cast<useconds_t>(hold_ms) * 1000);
    if (!marker.empty()) {
      std::ofstream(marker) << "done";
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte;
  const bool locked = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  return locked ? child : -1;
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(FolderLock, CreatesMissingFoldersForTheUserAlone) {
  const TempDir root;
  const auto folder = root / "config" / "vqst";
  auto lock = FolderLock::open(folder);
  ASSERT_TRUE(lock) << lock.error();
  EXPECT_EQ(mode_of(root / "config"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / ".lock"), 0600u);
  EXPECT_FALSE(lock->held());
}

TEST(FolderLock, IsHeldByOneProcessUntilItEndsHoweverItEnds) {
  const TempDir folder;
  const pid_t holder = hold_in_child(folder.path(), 60'000);
  ASSERT_GT(holder, 0);
  auto lock = FolderLock::open(folder.path());
  ASSERT_TRUE(lock) << lock.error();
  auto taken = lock->try_lock();
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_FALSE(*taken);
  EXPECT_FALSE(lock->held());

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  taken = lock->try_lock();
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_TRUE(*taken);
  EXPECT_TRUE(lock->held());
}

TEST(FolderLock, LockWaitsForTheHolder) {
  const TempDir folder;
  const auto marker = folder / "holder-done";
  const pid_t holder = hold_in_child(folder.path(), 300, marker);
  ASSERT_GT(holder, 0);
  auto lock = FolderLock::open(folder.path());
  ASSERT_TRUE(lock) << lock.error();
  ASSERT_TRUE(lock->lock());
  EXPECT_TRUE(std::filesystem::exists(marker));
  ::waitpid(holder, nullptr, 0);
}

// Runs of the headless runner on one key list, the way tests and benchmarks start it.
class HeadlessRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    // No session bus: the master key goes to a file in the temporary folder.
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (text.rfind("XDG_DATA_HOME=", 0) != 0 && text.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) {
        environment_.push_back(text);
      }
    }
    environment_.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
  }

  pid_t spawn(const std::vector<std::string>& command_args, int output_fd = -1) {
    std::vector<std::string> args{VQ_INVOKE, "--key-list", key_list_.string()};
    args.insert(args.end(), command_args.begin(), command_args.end());
    std::vector<char*> argv;
    for (auto& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment_) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, VQ_INVOKE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
  }

  static int exit_status(pid_t pid) {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
      return -1;
    }
    return WEXITSTATUS(status);
  }

  std::size_t key_count(const std::string& uid) {
    const auto output = root_ / "get_key_map.out";
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int status = exit_status(spawn({"get_key_map", R"({"uid":")" + uid + R"("})"}, fd));
    ::close(fd);
    std::ifstream in(output);
    std::string word;
    std::string json;
    in >> word;
    std::getline(in, json);
    if (status != 0 || word != "ok") {
      ADD_FAILURE() << "get_key_map: " << word << json;
      return 0;
    }
    return nlohmann::json::parse(json).size();
  }

  TempDir root_;
  std::filesystem::path key_list_ = root_ / "config" / "vqst" / "keylist.json";
  std::vector<std::string> environment_;
};

TEST_F(HeadlessRuns, ConcurrentRunsOnOneKeyListKeepEveryKey) {
  const std::string create = R"({"uid":"u1","ownerName":"owner"})";
  ASSERT_EQ(exit_status(spawn({"init_key", create})), 0);
  std::vector<pid_t> runs;
  for (int i = 0; i < 8; ++i) {
    runs.push_back(spawn({"init_key", create}));
  }
  for (const pid_t run : runs) {
    EXPECT_EQ(exit_status(run), 0);
  }
  EXPECT_EQ(key_count("u1"), 9u);
}

TEST_F(HeadlessRuns, WaitForAProgramThatHoldsTheKeyList) {
  const auto marker = root_ / "holder-done";
  const pid_t holder = hold_in_child(key_list_.parent_path(), 300, marker);
  ASSERT_GT(holder, 0);
  ASSERT_EQ(exit_status(spawn({"init_key", R"({"uid":"u1","ownerName":"owner"})"})), 0);
  EXPECT_TRUE(std::filesystem::exists(marker));
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(key_count("u1"), 1u);
}

}  // namespace
}  // namespace vq
