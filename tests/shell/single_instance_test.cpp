#include "shell/single_instance.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vq::shell {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;

constexpr const char* kIdentifier = "com.velquist.test";

// Runs the main loop until `done` holds or about `limit_ms` pass.
template <class Done>
void iterate_until(Done done, int limit_ms = 5000) {
  for (int i = 0; i < limit_ms && !done(); ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

sockaddr_un unix_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  return address;
}

UniqueFd connect_to(const std::filesystem::path& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address = unix_address(path);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return UniqueFd();
  }
  return fd;
}

// Whether the other end has closed the connection.
bool was_closed(const UniqueFd& fd) {
  pollfd entry{fd.get(), POLLIN, 0};
  if (::poll(&entry, 1, 0) != 1) {
    return false;
  }
  char byte;
  return ::recv(fd.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// This process works in `folder` for the scope.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  ~WorkingFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

std::size_t closed_count(const std::vector<UniqueFd>& fds) {
  return static_cast<std::size_t>(std::count_if(fds.begin(), fds.end(), was_closed));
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
                           R"({"cwd":"/","args":[1]})", R"({"cwd":"/","args":"x"})",
                           R"({"cwd":"/tmp\u0000/x","args":[]})",
                           R"({"cwd":"/","args":["velquist","/tmp/a\u0000/x.vqst"]})"}) {
    EXPECT_FALSE(decode_second_start(line)) << line;
  }
}

class SingleInstance : public ::testing::Test {
 protected:
  FolderLock open_folder(const std::filesystem::path& folder) {
    auto lock = FolderLock::open(folder);
    EXPECT_TRUE(lock) << lock.error();
    return std::move(*lock);
  }

  std::unique_ptr<PrimaryInstance> primary(const std::filesystem::path& folder,
                                           PrimaryInstance::PeerLimits limits = {}) {
    auto lock = open_folder(folder);
    EXPECT_TRUE(lock.try_lock().value());
    auto running = become_primary(std::move(lock), kIdentifier, limits);
    EXPECT_TRUE(running) << running.error();
    running.value()->serve([this](SecondStart start) { received_.push_back(std::move(start)); });
    return std::move(*running);
  }

  // Hands a start over from another thread, as a later process would, while the main loop
  // serves the running instance.
  Result<void, std::string> later_start(const std::filesystem::path& folder,
                                        const SecondStart& start) {
    std::optional<Result<void, std::string>> handed;
    std::atomic<bool> finished = false;
    std::thread later([&] {
      auto lock = open_folder(folder);
      EXPECT_FALSE(lock.try_lock().value()) << "the running instance holds the folder";
      handed.emplace(hand_over(lock, kIdentifier, start));
      finished = true;
    });
    iterate_until([&] { return finished.load(); }, 15'000);
    later.join();
    return std::move(*handed);
  }

  TempDir folder_;
  std::vector<SecondStart> received_;
};

TEST_F(SingleInstance, ASecondStartHandsOverItsLine) {
  const auto running = primary(folder_.path());
  EXPECT_EQ(mode_of(folder_ / "com.velquist.test.sock"), 0600u);

  auto handed = later_start(folder_.path(), SecondStart{{"velquist", "velquist://x"}, "/tmp"});
  ASSERT_TRUE(handed) << handed.error();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].args, (std::vector<std::string>{"velquist", "velquist://x"}));
  EXPECT_EQ(received_[0].cwd, "/tmp");
}

// A launcher passes a local file for %U as a path or as a file: URL, and the page acts on URLs
// only, so a locked file handed over as a path did nothing.
TEST_F(SingleInstance, HandsOnArgumentsThatNameFilesAsFileUrls) {
  const TempDir files;
  const std::string root = files.path().string();  // mkdtemp's letters need no escapes
  std::filesystem::create_directory(files / "sub");
  write_text(files / "x.vqst", "locked");
  write_text(files / "a b é%#.vqst", "locked");
  write_text(files / "velquist:share", "locked");
  // The running instance's own folder holds the file too: only the start's folder may count.
  const WorkingFolder inside(files.path());
  const auto running = primary(folder_.path());

  const std::string program = root + "/x.vqst";  // names an existing file as well
  const std::string url = "file://" + root + "/x.vqst";
  struct Case {
    const char* name;
    std::string cwd;
    std::string arg;
    std::string expected;
  };
  const Case cases[] = {
      {"an absolute path", "/", root + "/x.vqst", url},
      {"a path relative to the start's folder", root, "x.vqst", url},
      {"a path with dot segments", root, "./sub/../x.vqst", url},
      {"a space, non-ASCII letters, '%' and '#'", "/", root + "/a b é%#.vqst",
       "file://" + root + "/a%20b%20%C3%A9%25%23.vqst"},
      {"a path that names nothing", root, root + "/absent.vqst", root + "/absent.vqst"},
      {"a folder", root, "sub", "sub"},
      {"a relative path from a start without a folder", "", "x.vqst", "x.vqst"},
      {"a link in the program's scheme", root, "velquist://share?id=1", "velquist://share?id=1"},
      {"a link that is a file's name in the start's folder too", root, "velquist:share",
       "velquist:share"},
      {"a file: URL", root, "file://" + root + "/a%20b.vqst", "file://" + root + "/a%20b.vqst"},
      {"plain text", root, "x", "x"},
  };
  for (const auto& c : cases) {
    received_.clear();
    auto handed = later_start(folder_.path(), SecondStart{{program, c.arg}, c.cwd});
    ASSERT_TRUE(handed) << c.name << ": " << handed.error();
    ASSERT_EQ(received_.size(), 1u) << c.name;
    EXPECT_EQ(received_[0].args, (std::vector<std::string>{program, c.expected})) << c.name;
  }
}

TEST_F(SingleInstance, ReachesTheSocketBeyondTheLengthOfAnAddress) {
  auto folder = folder_.path();
  while (folder.string().size() < 2 * sizeof(sockaddr_un::sun_path)) {
    folder /= std::string(40, 'f');
  }
  const auto running = primary(folder);
  EXPECT_EQ(mode_of(folder / "com.velquist.test.sock"), 0600u);
  auto handed = later_start(folder, SecondStart{{"velquist", "velquist://long"}, "/"});
  ASSERT_TRUE(handed) << handed.error();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].args.at(1), "velquist://long");
}

TEST_F(SingleInstance, ReplacesASocketLeftBehind) {
  { std::ofstream(folder_ / "com.velquist.test.sock") << "left over"; }
  const auto running = primary(folder_.path());
  auto handed = later_start(folder_.path(), SecondStart{{"velquist"}, "/"});
  EXPECT_TRUE(handed) << handed.error();
}

// The runtime folder used to hold the socket; with it unset, a folder that another user made in
// its place stopped every start.
TEST_F(SingleInstance, NeedsNoRuntimeFolder) {
  const ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
  const auto planted =
      std::filesystem::path("/tmp") / (std::string(kIdentifier) + "-" + std::to_string(::getuid()));
  std::filesystem::remove_all(planted);
  { std::ofstream(planted) << "taken"; }
  const auto running = primary(folder_.path());
  auto handed = later_start(folder_.path(), SecondStart{{"velquist"}, "/"});
  std::filesystem::remove(planted);
  EXPECT_TRUE(handed) << handed.error();
}

TEST_F(SingleInstance, ALockHolderWithoutSocketTakesNothing) {
  auto holder = open_folder(folder_.path());
  ASSERT_TRUE(holder.try_lock().value());
  auto handed = later_start(folder_.path(), SecondStart{{"velquist", "velquist://x"}, "/"});
  ASSERT_FALSE(handed);
  EXPECT_NE(handed.error().find("cannot reach the running instance"), std::string::npos)
      << handed.error();
}

// A peer that closes the connection without answering did not take the line, whatever it read.
TEST_F(SingleInstance, ALineIsHandedOverOnlyWhenTheInstanceAnswers) {
  auto holder = open_folder(folder_.path());
  ASSERT_TRUE(holder.try_lock().value());
  const UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address = unix_address(folder_ / "com.velquist.test.sock");
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 1), 0);
  std::thread silent([&] {
    const UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
    char buffer[4096];
    while (::read(peer.get(), buffer, sizeof buffer) > 0) {
    }
  });
  auto handed = later_start(folder_.path(), SecondStart{{"velquist", "velquist://x"}, "/"});
  silent.join();
  ASSERT_FALSE(handed);
  EXPECT_NE(handed.error().find("did not take"), std::string::npos) << handed.error();
}

// Idle peers are closed, the oldest first once too many are open, and a later start gets
// through all the same.
TEST_F(SingleInstance, IdlePeersAreCappedAndTimedOut) {
  const auto running = primary(folder_.path(), {.max_connections = 4, .deadline = 1h});
  std::vector<UniqueFd> idle;
  for (int i = 0; i < 20; ++i) {
    idle.push_back(connect_to(folder_ / "com.velquist.test.sock"));
    ASSERT_TRUE(idle.back());
    iterate_until([] { return false; }, 5);  // lets the instance accept them one by one
  }
  auto handed = later_start(folder_.path(), SecondStart{{"velquist", "velquist://busy"}, "/"});
  ASSERT_TRUE(handed) << handed.error();
  ASSERT_EQ(received_.size(), 1u);
  iterate_until([&] { return closed_count(idle) >= 16; });
  for (std::size_t i = 0; i < idle.size(); ++i) {
    // The later start's own connection may have pushed out one more.
    if (i < 16) {
      EXPECT_TRUE(was_closed(idle[i])) << "the oldest go first: " << i;
    } else if (i > 16) {
      EXPECT_FALSE(was_closed(idle[i])) << "at most four are kept: " << i;
    }
  }
}

TEST_F(SingleInstance, PeersThatSendNoLineInTimeAreClosed) {
  const auto running = primary(folder_.path(), {.max_connections = 16, .deadline = 100ms});
  std::vector<UniqueFd> slow;
  slow.push_back(connect_to(folder_ / "com.velquist.test.sock"));
  slow.push_back(connect_to(folder_ / "com.velquist.test.sock"));
  const std::string half = R"({"cwd":"/","args":["velquist")";
  ASSERT_EQ(::send(slow[1].get(), half.data(), half.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(half.size()));
  iterate_until([&] { return closed_count(slow) == slow.size(); });
  EXPECT_EQ(closed_count(slow), slow.size());
  EXPECT_TRUE(received_.empty());
}

TEST_F(SingleInstance, IgnoresPeersOfOtherUsers) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to connect as another user";
  }
  ::chmod(folder_.path().c_str(), 0755);
  const auto running = primary(folder_.path());
  const auto socket_path = folder_ / "com.velquist.test.sock";
  ::chmod(socket_path.c_str(), 0666);  // let the other user reach the socket at all

  const pid_t child = ::fork();
  if (child == 0) {
    if (::setuid(65534) != 0) {
      ::_exit(2);
    }
    const UniqueFd fd = connect_to(socket_path);
    if (!fd) {
      ::_exit(3);
    }
    const std::string line = encode_second_start(SecondStart{{"velquist", "velquist://evil"}, "/"});
    // The instance may close the connection first: no SIGPIPE for writing into it.
    (void)!::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL);
    char byte;
    (void)!::read(fd.get(), &byte, 1);  // returns once the instance has closed the connection
    ::_exit(0);
  }
  int status = -1;
  iterate_until([&] { return ::waitpid(child, &status, WNOHANG) == child; });
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  iterate_until([] { return false; }, 200);  // time for a wrongly accepted line to arrive
  EXPECT_TRUE(received_.empty());
}

// The other way round: a later start gives its arguments to no instance of another user.
TEST_F(SingleInstance, HandsNothingToAnInstanceOfAnotherUser) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to listen as another user";
  }
  ::chmod(folder_.path().c_str(), 0777);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    if (::setuid(65534) != 0) {
      ::_exit(2);
    }
    ::umask(0);
    const UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address = unix_address(folder_ / "com.velquist.test.sock");
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 1) != 0 || ::write(ready[1], "x", 1) != 1) {
      ::_exit(3);
    }
    const UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
    char buffer[4096];
    const bool got_line = ::read(peer.get(), buffer, sizeof buffer) > 0;
    (void)!::send(peer.get(), "ok\n", 3, MSG_NOSIGNAL);
    ::_exit(got_line ? 4 : 0);
  }
  ::close(ready[1]);
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);

  auto holder = open_folder(folder_.path());
  ASSERT_TRUE(holder.try_lock().value());
  auto handed = hand_over(holder, kIdentifier, SecondStart{{"velquist", "velquist://x"}, "/"});
  EXPECT_FALSE(handed);
  ::kill(child, SIGKILL);
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << "the other user read the line";
}

}  // namespace
}  // namespace vq::shell
