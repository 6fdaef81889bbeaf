#include "atomic_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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

// A system call that fails with `error` from the moment it is refused (refuse()) until the process
// ends; with `flags`, only the calls whose argument number `argument` has one of them set.
struct Refusal {
  long call;
  int error;
  unsigned argument = 0;
  std::uint32_t flags = 0;
};

bool refuse(const Refusal& refusal) {
  const std::uint32_t argument_low_word = offsetof(seccomp_data, args) +
                                          refusal.argument * sizeof(std::uint64_t) +
                                          (std::endian::native == std::endian::big ? 4 : 0);
  // Another call jumps over the flag test (two instructions) and the refusal to the last one.
  const std::uint8_t to_allow = refusal.flags != 0 ? 3 : 1;
  std::vector<sock_filter> filter{
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(refusal.call), 0, to_allow),
  };
  if (refusal.flags != 0) {
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument_low_word));
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, refusal.flags, 0, 1));
  }
  filter.push_back(BPF_STMT(
      BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(refusal.error) & 0xffff)));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{.len = static_cast<unsigned short>(filter.size()),
                           .filter = filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Every open with O_TMPFILE fails with `error`, as it does on a file system without unnamed files
// (EOPNOTSUPP) or on a kernel older than 3.11 (EISDIR).
bool refuse_unnamed_files(int error) {
  return refuse(
      {.call = __NR_openat, .error = error, .argument = 2, .flags = O_TMPFILE & ~O_DIRECTORY});
}

// The new file belongs to the writer. The user's own file hands over who else may use it: its
// bits, but never a set-user-id, set-group-id or sticky bit, which would run or keep something as
// the writer, with its group and its ACL, without which the bits would open it to another group. In
// a folder that others may write to, another user may plant the file that the writer replaces: it
// hands over nothing.
TEST(AtomicFileModes, OnlyTheUsersOwnFileHandsOverWhoMayUseIt) {
  TempDir dir;
  const testing::ScopedUmask umask(022);
  testing::NotPlanted not_planted;
  for (const auto& planted : testing::kPlantedFiles) {
    SCOPED_TRACE(planted.name);
    const auto path = dir / planted.name;
    if (not_planted(testing::plant(path, planted))) {
      continue;
    }
    const auto written =
        write_file_atomically(path, bytes_of("new"), {.mode = 0666, .keep_existing_mode = true});
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_text(path), "new");
    EXPECT_EQ(testing::access_of(path), testing::expected_access(planted));
  }
  if (not_planted) {
    GTEST_SKIP() << not_planted.text();
  }
}

std::string text_of(const testing::Access& access) {
  std::ostringstream text;
  text << access;
  return text.str();
}

// Plants the table's files in `dir` and replaces each in a child whose system calls `refusals`
// refuse. Gives, a line per file, who may use each replacement, and who should by `expected`.
struct Replaced {
  std::string report;
  std::string expected;
};
Replaced replace_planted_files_refusing(
    const std::filesystem::path& dir, const std::vector<Refusal>& refusals,
    const std::function<testing::Access(const testing::PlantedFile&)>& expected,
    testing::NotPlanted& not_planted) {
  std::vector<const testing::PlantedFile*> files;
  Replaced replaced;
  for (const auto& planted : testing::kPlantedFiles) {
    if (not_planted(testing::plant(dir / planted.name, planted))) {
      continue;
    }
    files.push_back(&planted);
    replaced.expected += std::string(planted.name) + ": " + text_of(expected(planted)) + "\n";
  }
  replaced.report = testing::run_in_child([&] {
    for (const auto& refusal : refusals) {
      if (!refuse(refusal)) {
        return std::string("no filter");
      }
    }
    const testing::ScopedUmask umask(022);
    std::string outcome;
    for (const auto* planted : files) {
      const auto path = dir / planted->name;
      const auto written =
          write_file_atomically(path, bytes_of("new"), {.keep_existing_mode = true});
      outcome += std::string(planted->name) + ": " +
                 (written ? text_of(testing::access_of(path)) : written.error()) + "\n";
    }
    return outcome;
  });
  return replaced;
}

testing::Access owners_bits_alone(const testing::PlantedFile& planted) {
  return {planted.expected & 0700, ::geteuid(), ::getegid(), ""};
}

// Where the group cannot be given (one that the user has left since) or the ACL cannot be set (a
// file system that refuses it), the new file gets no more than the owner's bits of the old one.
TEST(AtomicFileModes, WhatCannotBeHandedOverLeavesTheOwnersBitsAlone) {
  TempDir dir;
  testing::NotPlanted not_planted;
  const auto replaced = replace_planted_files_refusing(
      dir.path(),
      {{.call = __NR_fchown, .error = EPERM}, {.call = __NR_fsetxattr, .error = EOPNOTSUPP}},
      [](const testing::PlantedFile& planted) {
        return !planted.another_users && (planted.another_group || planted.shared_by_acl)
                   ? owners_bits_alone(planted)
                   : testing::expected_access(planted);
      },
      not_planted);
  EXPECT_EQ(replaced.report, replaced.expected);
  if (not_planted) {
    GTEST_SKIP() << not_planted.text();
  }
}

// A mount that refuses extended attributes (bindfs --xattr-none, some network mounts) hides the
// ACL, whose mask the group bits then show: over a 0600 file shared with another user by an ACL,
// the group would read the new file. Where the ACL cannot be read, only the owner's bits pass.
TEST(AtomicFileModes, AnAclThatCannotBeReadLeavesTheOwnersBitsAlone) {
  const struct {
    const char* name;
    int error;
  } refusals[] = {
      {"a mount that refuses extended attributes", EOPNOTSUPP},
      {"a read that fails", EIO},
  };
  testing::NotPlanted not_planted;
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    TempDir dir;
    const auto replaced = replace_planted_files_refusing(
        dir.path(), {{.call = __NR_fgetxattr, .error = refusal.error}},
        [](const testing::PlantedFile& planted) {
          return planted.another_users ? testing::expected_access(planted)
                                       : owners_bits_alone(planted);
        },
        not_planted);
    EXPECT_EQ(replaced.report, replaced.expected);
  }
  if (not_planted) {
    GTEST_SKIP() << not_planted.text();
  }
}

// A folder's default ACL gives each new file an ACL of its own. Over the user's file that had none,
// the new file must not keep it: it would let in whom the old file kept out.
TEST(AtomicFileModes, AFileWithoutAnAclHandsOverNoneInAFolderWithADefaultOne) {
  TempDir dir;
  const testing::ScopedUmask umask(022);
  const auto folder = dir / "shared by default";
  fs::create_directory(folder);
  const auto shared = testing::acl_sharing_with_another_user(0755);
  if (::setxattr(folder.c_str(), "system.posix_acl_default", shared.data(), shared.size(), 0) !=
      0) {
    GTEST_SKIP() << "the file system of " << dir.path()
                 << " keeps no ACLs: " << std::strerror(errno);
  }
  const auto path = folder / "report.txt";
  write_text(path, "old");
  // As if it had been made before the folder got its default ACL.
  ASSERT_EQ(::removexattr(path.c_str(), testing::kAccessAcl), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(write_file_atomically(path, bytes_of("new"), {.keep_existing_mode = true}));
  EXPECT_EQ(testing::access_of(path), (testing::Access{0640, ::geteuid(), ::getegid(), ""}));
}

TEST(AtomicFileModes, WithoutKeepingANewOrReplacedFileGetsTheModeLessTheUmask) {
  TempDir dir;
  const testing::ScopedUmask umask(022);
  write_text(dir / "private file", "old");
  ASSERT_EQ(::chmod((dir / "private file").c_str(), 0600), 0);
  for (const auto& [name, keep] : {std::pair{"new file", true}, {"private file", false}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(write_file_atomically(dir / name, bytes_of("new"),
                                      {.mode = 0666, .keep_existing_mode = keep}));
    EXPECT_EQ(permission_bits(dir / name), 0644u);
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

std::string lines(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) {
    text += name + "\n";
  }
  return text;
}

// Where the file system refuses nameless files, a writer that is killed leaves its named temporary
// file behind, with the start of the content in it. The next write into that folder removes it,
// and nothing else: not a live writer's file, not another user's, not a name of another pattern
// or a second name of a file, and never what a link of such a name leads to. Each of those bears
// the killed writer's space and pid, or a near miss of them.
TEST(AtomicFileWriter, AWriteRemovesWhatAKilledWriterLeftInItsFolder) {
  TempDir dir;
  const std::string killed = testing::run_in_child([&] {
    if (!refuse_unnamed_files(EOPNOTSUPP)) {
      return std::string("no filter");
    }
    auto writer = AtomicFileWriter::create(dir / "killed", {});
    if (writer) {
      (void)writer->write(bytes_of(std::string(1 << 20, 'p')));
    }
    ::kill(::getpid(), SIGKILL);
    return std::string();
  });
  ASSERT_EQ(killed, "");
  const auto left = names_in(dir.path());
  ASSERT_EQ(left.size(), 1u);
  ASSERT_TRUE(left[0].starts_with(".vq-")) << left[0];
  ASSERT_EQ(fs::file_size(dir / left[0]), 1u << 20);

  // The killed writer's name, ".vq-<space>-<pid>-<16 hex>.tmp", with another random part: a name
  // that the sweep would take for a killed writer's file.
  const auto killed_writers = [&left](const char* random) {
    return left[0].substr(0, left[0].size() - 20) + random + ".tmp";
  };
  const auto space = left[0].substr(4, 16);
  for (const auto& name : std::vector<std::string>{
           ".vq-0123456789abcde.tmp", ".vq-0123456789ABCDEF.tmp", "vq-0123456789abcdef.tmp",
           ".vq-0123456789abcdef.tmp~", ".vq-" + space + "-0-0123456789abcdef.tmp",
           ".vq-" + space + "-01-0123456789abcdef.tmp", ".vq-" + space + "--0123456789abcdef.tmp",
           ".vq-" + space.substr(1) + "-1-0123456789abcdef.tmp", "linked file"}) {
    write_text(dir / name, name);
  }
  fs::create_symlink("linked file", dir / killed_writers("1111111111111111"));
  fs::create_hard_link(dir / "linked file", dir / killed_writers("2222222222222222"));
  fs::create_directory(dir / killed_writers("3333333333333333"));
  const bool another_user = testing::can_plant_another_users_files();
  if (another_user) {
    const auto path = dir / killed_writers("4444444444444444");
    write_text(path, "another user's");
    ASSERT_EQ(::chown(path.c_str(), testing::kAnotherUser, testing::kAnotherGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  }
  auto expected = names_in(dir.path());
  std::erase(expected, left[0]);
  // Unchanged for two days, so that what is taken for a temporary name goes, whoever wrote it.
  const timespec then{.tv_sec = std::time(nullptr) - 2 * 24 * 60 * 60, .tv_nsec = 0};
  const timespec times[] = {then, then};
  for (const auto& name : expected) {
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
  }
  expected.insert(expected.end(), {"(a live writer's)", "next"});
  std::sort(expected.begin(), expected.end());

  const std::string report = testing::run_in_child([&] {
    if (!refuse_unnamed_files(EOPNOTSUPP)) {
      return std::string("no filter");
    }
    const auto before = names_in(dir.path());
    auto live = AtomicFileWriter::create(dir / "live", {});
    if (!live || !live->write(bytes_of("live"))) {
      return std::string("no live writer");
    }
    std::string live_name;
    for (const auto& name : names_in(dir.path())) {
      if (std::find(before.begin(), before.end(), name) == before.end()) {
        live_name = name;
      }
    }
    const auto written = write_file_atomically(dir / "next", bytes_of("next"), {});
    if (!written) {
      return written.error();
    }
    auto after = names_in(dir.path());
    std::replace(after.begin(), after.end(), live_name, std::string("(a live writer's)"));
    std::sort(after.begin(), after.end());
    return lines(after);
  });
  EXPECT_EQ(report, lines(expected));
  EXPECT_EQ(read_text(dir / "linked file"), "linked file");
  if (!another_user) {
    GTEST_SKIP() << "the case of another user's file needs root, to give a file away";
  }
}

// A lock is not seen through every mount of a folder: through bindfs, sshfs or another machine's
// network mount, a live writer's file looks unheld. Its name shows that its writer runs, so a
// write beside it leaves it, and the live writer commits.
TEST(AtomicFileWriter, ALiveWritersFileStaysWhereItsLockIsNotSeen) {
  TempDir dir;
  const std::string report = testing::run_in_child([&] {
    std::optional<AtomicFileWriter> live;
    std::string outcome = "no filter";
    // Filters bind the thread that sets them: this one writes as if through a mount without
    // locks, the main thread writes beside it.
    std::thread([&] {
      if (!refuse_unnamed_files(EOPNOTSUPP) || !refuse({.call = __NR_flock, .error = ENOLCK})) {
        return;
      }
      auto created = AtomicFileWriter::create(dir / "live", {});
      outcome = !created ? created.error() : "";
      if (created && created->write(bytes_of(std::string(1 << 20, 'l')))) {
        live.emplace(std::move(*created));
      }
    }).join();
    if (!live) {
      return "no live writer: " + outcome;
    }
    const auto next = write_file_atomically(dir / "next", bytes_of("next"), {});
    const auto committed = live->commit();
    return std::string(next ? "next written; " : next.error() + "; ") +
           (committed ? "live committed" : committed.error());
  });
  EXPECT_EQ(report, "next written; live committed");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"live", "next"}));
  EXPECT_EQ(fs::file_size(dir / "live"), 1u << 20);
}

// Without /proc (a mount namespace, a sandbox) a nameless file is named at commit through its
// descriptor. Where linkat refuses that too (without CAP_DAC_READ_SEARCH before Linux 6.10), the
// writer takes a named temporary file when it is created: it never fails after the last byte.
TEST(AtomicFileWriter, WithoutProcTheFileIsNamedAllTheSame) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "hiding /proc takes a mount namespace of its own, which needs root";
  }
  const struct {
    const char* name;
    bool hide_proc;
    bool refuse_empty_path;
    const char* while_written;
  } cases[] = {
      {"without /proc", true, false, "nameless"},
      {"without linkat AT_EMPTY_PATH", false, true, "nameless"},
      {"without either", true, true, "named"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_text(dir / "existing", "old");
    const std::string report = testing::run_in_child([&] {
      if (c.hide_proc && (::unshare(CLONE_NEWNS) != 0 ||
                          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                          ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)) {
        return std::string("/proc stays: ") + std::strerror(errno);
      }
      if (c.refuse_empty_path &&
          !refuse({.call = __NR_linkat, .error = ENOENT, .argument = 4, .flags = AT_EMPTY_PATH})) {
        return std::string("no filter");
      }
      std::string outcome;
      for (const char* target : {"existing", "new"}) {
        auto writer = AtomicFileWriter::create(dir / target, {});
        if (!writer) {
          outcome += "not created: " + writer.error() + ";";
          continue;
        }
        const auto names = names_in(dir.path());
        const bool named = std::any_of(names.begin(), names.end(), [](const std::string& name) {
          return name.starts_with(".vq-");
        });
        auto done = writer->write(bytes_of(target));
        if (done) {
          done = writer->commit();
        }
        outcome += std::string(named ? "named, " : "nameless, ") +
                   (done ? std::string("committed;") : done.error() + ";");
      }
      return outcome;
    });
    const std::string each = c.while_written + std::string(", committed;");
    EXPECT_EQ(report, each + each);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"existing", "new"}));
    EXPECT_EQ(read_text(dir / "existing"), "existing");
    EXPECT_EQ(read_text(dir / "new"), "new");
  }
}

}  // namespace
}  // namespace vq
