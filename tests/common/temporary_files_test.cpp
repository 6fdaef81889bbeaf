#include "temporary_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/file_privileges.hpp"
#include "support/files.hpp"
#include "support/open_hook.hpp"
#include "support/temp_dir.hpp"
#include "unique_fd.hpp"

namespace vq {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::TempDir;
using testing::write_text;

// What a temporary name, ".vq-<space>-<pid>-<16 hex>.tmp", tells of its writer.
struct Writer {
  std::string space;
  pid_t pid = 0;
};

// The writer of a temporary file that a child process made and left; the child has ended since.
Writer a_writer_that_has_ended() {
  const TempDir dir;
  const std::string name = testing::run_in_child([&] {
    auto file = create_temporary_file(dir.path());
    return file ? file->name.filename().string() : file.error();
  });
  const auto pid_at = name.find('-', 4) + 1;
  if (!name.starts_with(".vq-") || pid_at == 0) {
    ADD_FAILURE() << "not a temporary name with its writer: " << name;
    return {};
  }
  return {name.substr(4, 16), std::stoi(name.substr(pid_at, name.find('-', pid_at) - pid_at))};
}

std::string temporary_name(const Writer& writer, unsigned random) {
  char name[64];
  if (writer.space.empty()) {
    std::snprintf(name, sizeof name, ".vq-%016x.tmp", random);
  } else {
    std::snprintf(name, sizeof name, ".vq-%s-%d-%016x.tmp", writer.space.c_str(), writer.pid,
                  random);
  }
  return name;
}

void unchanged_for_hours(const fs::path& path, int hours) {
  const timespec then{.tv_sec = std::time(nullptr) - hours * 60 * 60, .tv_nsec = 0};
  const timespec times[] = {then, then};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string lines(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  std::string joined;
  for (const auto& text : texts) {
    joined += text + "\n";
  }
  return joined;
}

// The cases whose files are left in `folder`, by the files' names, one a line.
std::string cases_left(const TempDir& folder, const std::map<std::string, std::string>& case_of) {
  std::vector<std::string> left;
  for (const auto& name : names_in(folder.path())) {
    left.push_back(case_of.contains(name) ? case_of.at(name) : name);
  }
  return lines(left);
}

// A writer of another boot, machine or pid namespace, with the same pid as `writer`.
Writer from_elsewhere(Writer writer) {
  writer.space[0] = writer.space[0] == '0' ? '1' : '0';
  return writer;
}

// The temporary files of a table's cases in a folder of their own, told apart by their names.
class PlantedLeftovers {
 public:
  // Plants the file of the case `name`: `writer`'s, unchanged for `hours_unchanged`, held by this
  // process when `held`, given `mode` last when there is one. `removed`: whether a sweep takes it.
  void plant(const char* name, const Writer& writer, int hours_unchanged, bool held, bool removed,
             std::optional<mode_t> mode = std::nullopt) {
    const auto file = temporary_name(writer, static_cast<unsigned>(case_of_.size()));
    const auto path = dir_ / file;
    case_of_[file] = name;
    write_text(path, name);
    unchanged_for_hours(path, hours_unchanged);
    if (held) {
      held_.emplace_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_EQ(::flock(held_.back().get(), LOCK_EX | LOCK_NB), 0) << name;
    }
    if (mode) {
      ASSERT_EQ(::chmod(path.c_str(), *mode), 0) << name;
    }
    if (!removed) {
      staying_.push_back(name);
    }
  }

  const fs::path& folder() const { return dir_.path(); }
  // The cases whose files are left, and those whose files should be, one a line.
  std::string left() const { return cases_left(dir_, case_of_); }
  std::string expected_left() const { return lines(staying_); }

 private:
  TempDir dir_;
  std::vector<UniqueFd> held_;
  std::map<std::string, std::string> case_of_;
  std::vector<std::string> staying_;
};

// Between making its file and locking it, a writer may lose the file's name to a cleaner that took
// it for a killed writer's, and another file may take that name. The writer looks at the name once
// it holds the lock and takes another one, so its name always leads to the file it writes.
TEST(TemporaryFiles, AFileThatLostItsNameBeforeItsLockIsNotTaken) {
  const struct {
    const char* name;
    bool another_file_there;
  } cases[] = {
      {"its name taken away", false},
      {"another file put under its name", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto other = dir / "elsewhere" / "another file";
    fs::create_directory(other.parent_path());
    write_text(other, "another file");
    std::atomic<bool> taken = false;
    const testing::OpenHook hook(dir.path(), [&](const fs::path& opened) {
      if (opened.filename().string().starts_with(".vq-") && !taken.exchange(true)) {
        // A rename opens nothing in the folder, which the hook watches.
        c.another_file_there ? ::rename(other.c_str(), opened.c_str()) : ::unlink(opened.c_str());
      }
    });
    if (!hook.watching()) {
      GTEST_SKIP() << "no permission events: fanotify needs CAP_SYS_ADMIN";
    }
    const auto file = create_temporary_file(dir.path());
    ASSERT_TRUE(file) << file.error();
    EXPECT_TRUE(taken);
    struct stat by_fd {};
    struct stat by_name {};
    ASSERT_EQ(::fstat(file->fd.get(), &by_fd), 0);
    const std::string name_leads = ::lstat(file->name.c_str(), &by_name) != 0 ? "nowhere"
                                   : by_name.st_ino == by_fd.st_ino           ? "to its file"
                                                                              : "to another file";
    EXPECT_EQ(name_leads, "to its file");
  }
}

// A lock is not seen through every mount of a folder: through bindfs, sshfs or another machine's
// network mount, a live writer's file looks unheld. Its name shows whether its writer ran on this
// boot, in this pid namespace, and has ended; any other file goes only once it has not changed for
// a day. A file that is held through this mount stays whatever its name and age.
TEST(Leftovers, AnUnheldFileGoesWhenItsWriterHasEndedOrItHasNotChangedForADay) {
  enum class Origin {
    kEnded,      // this boot and pid namespace, a pid that names no process
    kRunning,    // this boot and pid namespace, a running process
    kElsewhere,  // another boot, machine or pid namespace, with the same pid as kEnded
    kUnknown,    // a name without its writer, as earlier versions wrote them
  };
  const struct {
    const char* name;
    Origin origin;
    int hours_unchanged;
    bool held;
    bool removed;
  } cases[] = {
      {"a killed writer's", Origin::kEnded, 0, false, true},
      {"a killed writer's, held by a process it started", Origin::kEnded, 0, true, false},
      {"a running writer's, whose lock this mount does not see", Origin::kRunning, 0, false, false},
      {"a running pid's, unchanged for a day", Origin::kRunning, 25, false, true},
      {"a running pid's, unchanged for a day but held", Origin::kRunning, 25, true, false},
      {"of another boot", Origin::kElsewhere, 0, false, false},
      {"of another boot, unchanged for 23 hours", Origin::kElsewhere, 23, false, false},
      {"of another boot, unchanged for a day", Origin::kElsewhere, 25, false, true},
      {"of another boot, unchanged for a day but held", Origin::kElsewhere, 25, true, false},
      {"of an earlier version", Origin::kUnknown, 0, false, false},
      {"of an earlier version, unchanged for a day", Origin::kUnknown, 25, false, true},
      {"of an earlier version, unchanged for a day but held", Origin::kUnknown, 25, true, false},
  };
  const Writer ended = a_writer_that_has_ended();
  ASSERT_EQ(ended.space.size(), 16u);
  const Writer running{ended.space, ::getpid()};

  PlantedLeftovers planted;
  for (const auto& c : cases) {
    const Writer writer = c.origin == Origin::kEnded       ? ended
                          : c.origin == Origin::kRunning   ? running
                          : c.origin == Origin::kElsewhere ? from_elsewhere(ended)
                                                           : Writer{};
    planted.plant(c.name, writer, c.hours_unchanged, c.held, c.removed);
  }
  remove_leftovers(planted.folder());
  EXPECT_EQ(planted.left(), planted.expected_left());
}

// A writer killed between giving its output a read-only file's bits and renaming it leaves a file
// that its owner may not write to; one given the bits of a file its owner may not read cannot even
// be locked. The sweep meets the bits as their owner, root too, and needs no write access to lock.
TEST(Leftovers, AFileThatItsOwnerMayNotWriteToGoesAsAnyOther) {
  const struct {
    const char* name;
    mode_t mode;
    bool writer_ended;  // else of another boot, unchanged for a day
    bool held;
    bool removed;
  } cases[] = {
      {"read-only, a killed writer's", 0400, true, false, true},
      {"read-only, of another boot", 0400, false, false, true},
      {"read-only, of another boot, held", 0400, false, true, false},
      {"unreadable, a killed writer's", 0000, true, false, true},
      {"unreadable, of another boot, which cannot be locked", 0000, false, false, false},
  };
  const Writer ended = a_writer_that_has_ended();
  ASSERT_EQ(ended.space.size(), 16u);

  PlantedLeftovers planted;
  for (const auto& c : cases) {
    planted.plant(c.name, c.writer_ended ? ended : from_elsewhere(ended), c.writer_ended ? 0 : 25,
                  c.held, c.removed, c.mode);
  }
  const std::string report = testing::run_in_child([&] {
    if (!testing::drop_file_privileges()) {
      return std::string("the file privileges stayed");
    }
    remove_leftovers(planted.folder());
    return std::string();
  });
  ASSERT_EQ(report, "");
  EXPECT_EQ(planted.left(), planted.expected_left());
}

}  // namespace
}  // namespace vq
