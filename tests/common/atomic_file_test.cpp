#include "atomic_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/files.hpp"
#include "support/planted_files.hpp"
#include "support/temp_dir.hpp"
#include "unique_fd.hpp"

namespace vq {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

mode_t permission_bits(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

struct ModeCase {
  const char* name;
  std::optional<mode_t> existing;  // the bits of the file that stood at the path, if any
  bool keep_existing_mode;
  mode_t expected;  // under the umask 022
};

class AtomicFileModes : public ::testing::Test {
 protected:
  void check(const ModeCase& c, std::optional<uid_t> owner) {
    SCOPED_TRACE(c.name);
    const auto path = dir_ / c.name;
    if (c.existing) {
      write_text(path, "old");
      if (owner) {
        ASSERT_EQ(::chown(path.c_str(), *owner, *owner), 0);
      }
      ASSERT_EQ(::chmod(path.c_str(), *c.existing), 0);  // after chown, which clears set-id bits
    }
    const testing::ScopedUmask umask(022);
    const auto written = write_file_atomically(
        path, bytes_of("new"), {.mode = 0666, .keep_existing_mode = c.keep_existing_mode});
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_text(path), "new");
    EXPECT_EQ(permission_bits(path), c.expected);
  }

  TempDir dir_;
};

// The new file belongs to the writer: it may take over the bits of the writer's own file, but never
// a set-user-id, set-group-id or sticky bit, which would run or keep something as the writer.
TEST_F(AtomicFileModes, TheWritersOwnFileHandsOverItsOrdinaryBitsOnly) {
  const ModeCase cases[] = {
      {"new file", std::nullopt, true, 0644},     {"private file", 0600, true, 0600},
      {"group-readable file", 0640, true, 0640},  {"open file", 0666, true, 0666},
      {"set-user-id program", 04755, true, 0755}, {"set-group-id file", 02770, true, 0770},
      {"sticky file", 01777, true, 0777},         {"bits not asked for", 0600, false, 0644},
  };
  for (const auto& c : cases) {
    check(c, std::nullopt);
  }
}

// In a folder that others may write to, another user may plant the file that the writer replaces:
// its bits (world-writable, set-user-id) must not pass to a file that the writer owns.
TEST_F(AtomicFileModes, AnotherUsersFileHandsOverNoBits) {
  if (!testing::can_plant_another_users_files()) {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  const ModeCase cases[] = {
      {"set-user-id program for all", 04777, true, 0644},
      {"world-writable file", 0666, true, 0644},
      {"private file", 0600, true, 0644},
      {"set-group-id file", 02750, true, 0644},
  };
  for (const auto& c : cases) {
    check(c, testing::kAnotherUser);
  }
}

// Content not yet confirmed (an unlocking before its tag) must not be left on disk by a process
// that is killed while it writes.
TEST(AtomicFileWriter, AKilledWriterLeavesNothingBehind) {
  TempDir dir;
  write_text(dir / "existing", "old content");
  for (const char* target : {"existing", "new"}) {
    SCOPED_TRACE(target);
    testing::run_in_child([&] {
      auto writer = AtomicFileWriter::create(dir / target, {.durable = true});
      if (writer) {
        (void)writer->write(bytes_of(std::string(1 << 20, 'p')));
        (void)writer->write_at(0, bytes_of("header"));
      }
      ::kill(::getpid(), SIGKILL);
      return std::string();
    });
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"existing"});
    EXPECT_EQ(read_text(dir / "existing"), "old content");
  }
}

// While it is written the file has no name in the folder, and through its descriptor only its
// owner may open it, whatever bits the finished file will get.
TEST(AtomicFileWriter, TheFileBeingWrittenIsNamelessAndPrivate) {
  TempDir dir;
  const mode_t old_umask = ::umask(0);
  auto writer = AtomicFileWriter::create(dir / "out", {.mode = 0666});
  ::umask(old_umask);
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(writer->write(bytes_of("unchecked")));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(testing::unnamed_files_open_in(dir.path()), std::vector<mode_t>{0600});
  ASSERT_TRUE(writer->commit());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out"});
  EXPECT_EQ(read_text(dir / "out"), "unchecked");
  EXPECT_EQ(permission_bits(dir / "out"), 0666u);
}

// A folder put in the target's place after the writer started: the commit fails and leaves no
// name of its own behind.
TEST(AtomicFileWriter, AFailedCommitLeavesTheFolderAsItWas) {
  TempDir dir;
  auto writer = AtomicFileWriter::create(dir / "target", {.durable = true});
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(writer->write(bytes_of("content")));
  fs::create_directory(dir / "target");
  write_text(dir / "target" / "inside", "kept");
  EXPECT_EQ(writer->commit().error(), "Is a directory (os error 21)");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});
  EXPECT_EQ(read_text(dir / "target" / "inside"), "kept");
}

// From here on every open with O_TMPFILE in this process fails with `error`, as it does on a file
// system without unnamed files (EOPNOTSUPP) or on a kernel older than 3.11 (EISDIR). Lasts until
// the process ends.
bool refuse_unnamed_files(int error) {
  constexpr std::uint32_t kFlagsLowWord = offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t) +
                                          (std::endian::native == std::endian::big ? 4 : 0);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsLowWord),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & 0xffff)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{.len = std::size(filter), .filter = filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(AtomicFileWriter, WhereUnnamedFilesAreRefusedANamedOneDoesTheWork) {
  const struct {
    const char* name;
    int error;
  } cases[] = {
      {"file system without them", EOPNOTSUPP},
      {"kernel without them", EISDIR},
      {"file system that finds the flags invalid", EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_text(dir / "existing", "old");
    ASSERT_EQ(::chmod((dir / "existing").c_str(), 0640), 0);
    const std::string report = testing::run_in_child([&] {
      if (!refuse_unnamed_files(c.error)) {
        return std::string("no filter");
      }
      const UniqueFd probe(::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600));
      if (probe || errno != c.error) {
        return std::string("O_TMPFILE was not refused");
      }
      std::string outcome;
      for (const char* target : {"existing", "new"}) {
        auto written = write_file_atomically(dir / target, bytes_of(target),
                                             {.mode = 0600, .keep_existing_mode = true});
        outcome += written ? std::string("written;") : written.error() + ";";
      }
      auto abandoned = AtomicFileWriter::create(dir / "abandoned", {});
      outcome += abandoned && abandoned->write(bytes_of("x")) ? "started" : "not started";
      return outcome;
    });
    EXPECT_EQ(report, "written;written;started");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"existing", "new"}));
    EXPECT_EQ(read_text(dir / "existing"), "existing");
    EXPECT_EQ(read_text(dir / "new"), "new");
    EXPECT_EQ(permission_bits(dir / "existing"), 0640u);
    EXPECT_EQ(permission_bits(dir / "new"), 0600u);
  }
}

}  // namespace
}  // namespace vq
