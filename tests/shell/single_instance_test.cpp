#include "shell/single_instance.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "platform/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vq::shell {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

constexpr const char* kIdentifier = "com.velquist.test";

// Runs the main loop until `done` holds or about `limit_ms` pass.
template <class Done>
void iterate_until(Done done, int limit_ms = 5000) {
  for (int i = 0; i < limit_ms && !done(); ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

TEST(SecondStartLine, RoundTripsAsOneLine) {
  const SecondStart start{{"/usr/bin/velquist", "velquist://share?id=1", "two\nlines \"quoted\""},
                          "/home/user"};
  const std::string line = encode_second_start(start);
  ASSERT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_EQ(nlohmann::json::parse(line)["cwd"], "/home/user");
  auto decoded = decode_second_start(line.substr(0, line.size() - 1));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->args, start.args);
  EXPECT_EQ(decoded->cwd, start.cwd);
}

TEST(SecondStartLine, RefusesOtherMessages) {
  for (const char* line : {"", "[]", R"({"cwd":"/"})", R"({"args":[]})", R"({"cwd":1,"args":[]})",
                           R"({"cwd":"/","args":[1]})", R"({"cwd":"/","args":"x"})"}) {
    EXPECT_FALSE(decode_second_start(line)) << line;
  }
}

class SingleInstance : public ::testing::Test {
 protected:
  TempDir folder_;
  InstancePaths paths_ = instance_paths(folder_.path(), kIdentifier);
};

TEST_F(SingleInstance, NamesItsFilesFromTheIdentifier) {
  EXPECT_EQ(paths_.lock, folder_ / "com.velquist.test-sim.lock");
  EXPECT_EQ(paths_.socket, folder_ / "com.velquist.test.sock");
}

TEST_F(SingleInstance, ASecondStartHandsOverItsLine) {
  auto first = claim_instance(paths_, SecondStart{{"velquist"}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_FALSE(first->forwarded());
  struct stat socket_info {};
  ASSERT_EQ(::stat(paths_.socket.c_str(), &socket_info), 0);
  EXPECT_EQ(socket_info.st_mode & 0777, 0600u);

  std::vector<SecondStart> received;
  first->primary->serve([&](SecondStart start) { received.push_back(start); });

  // The second start blocks until the first has taken its line, so it runs beside the loop.
  std::optional<Result<InstanceRole, std::string>> second;
  std::atomic<bool> finished = false;
  std::thread later([&] {
    second.emplace(claim_instance(paths_, SecondStart{{"velquist", "velquist://x"}, "/tmp"}));
    finished = true;
  });
  iterate_until([&] { return finished.load(); });
  later.join();

  ASSERT_TRUE(*second) << second->error();
  EXPECT_TRUE((*second)->forwarded());
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"velquist", "velquist://x"}));
  EXPECT_EQ(received[0].cwd, "/tmp");
}

TEST_F(SingleInstance, ReplacesASocketLeftBehind) {
  { std::ofstream(paths_.socket) << "left over"; }
  {
    auto ended = claim_instance(paths_, SecondStart{{"velquist"}, "/"});
    ASSERT_TRUE(ended) << ended.error();
  }
  // An instance that ended leaves its lock file; the lock itself is free again.
  auto next = claim_instance(paths_, SecondStart{{"velquist"}, "/"});
  ASSERT_TRUE(next) << next.error();
  EXPECT_FALSE(next->forwarded());
}

TEST_F(SingleInstance, IgnoresPeersOfOtherUsers) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to connect as another user";
  }
  ::chmod(folder_.path().c_str(), 0755);
  auto first = claim_instance(paths_, SecondStart{{"velquist"}, "/"});
  ASSERT_TRUE(first) << first.error();
  std::vector<SecondStart> received;
  first->primary->serve([&](SecondStart start) { received.push_back(start); });
  ::chmod(paths_.socket.c_str(), 0666);  // let the other user reach the socket at all

  const pid_t child = ::fork();
  if (child == 0) {
    if (::setuid(65534) != 0) {
      ::_exit(2);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    paths_.socket.string().copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::_exit(3);
    }
    const std::string line = encode_second_start(SecondStart{{"velquist", "velquist://evil"}, "/"});
    // The instance may close the connection first: no SIGPIPE for writing into it.
    (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    char byte;
    (void)!::read(fd, &byte, 1);  // returns once the instance has closed the connection
    ::_exit(0);
  }
  int status = -1;
  iterate_until([&] { return ::waitpid(child, &status, WNOHANG) == child; });
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  iterate_until([] { return false; }, 200);  // time for a wrongly accepted line to arrive
  EXPECT_TRUE(received.empty());
}

TEST(InstanceFolder, PrefersTheRuntimeFolder) {
  TempDir runtime;
  const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  auto folder = instance_folder(kIdentifier);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, runtime.path());
}

TEST(InstanceFolder, FallsBackToAPrivateFolderInTmp) {
  const std::string identifier = "com.velquist.test-" + std::to_string(::getpid());
  const auto expected =
      std::filesystem::path("/tmp") / (identifier + "-" + std::to_string(::getuid()));
  std::filesystem::remove_all(expected);
  const ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);

  auto folder = instance_folder(identifier);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, expected);
  struct stat info {};
  ASSERT_EQ(::stat(expected.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A folder that others may enter is not used.
  ::chmod(expected.c_str(), 0755);
  EXPECT_FALSE(instance_folder(identifier));
  std::filesystem::remove_all(expected);
}

}  // namespace
}  // namespace vq::shell
