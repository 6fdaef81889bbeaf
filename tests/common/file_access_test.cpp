#include "file_access.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>

#include "support/files.hpp"
#include "support/planted_files.hpp"
#include "support/temp_dir.hpp"

namespace vq {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

std::string text_of(const FileAccess& access) {
  std::ostringstream text;
  text << "mode 0" << std::oct << access.mode << std::dec << ", group ";
  if (access.group) {
    text << *access.group;
  } else {
    text << "(as made)";
  }
  text << ", ACL ";
  if (access.acl) {
    text << "of " << access.acl->size() << " bytes";
  } else {
    text << "(as made)";
  }
  return text.str();
}

// The writer looks at what stands at the output path first and reads what to hand on later: a
// file put there in between, or the same file given to another user, hands on no more than the
// owner's bits of the file it looked at.
TEST(AccessOfFile, AFileSwappedInAfterTheLookHandsOnOnlyTheOwnersBitsOfTheFileLookedAt) {
  enum class Swap { kAnotherFileOfTheUsers, kAnotherUsersFile, kTheSameFileGivenAway };
  const struct {
    const char* name;
    Swap swap;
  } cases[] = {
      {"another file of the user's, shared by an ACL", Swap::kAnotherFileOfTheUsers},
      {"another user's open file", Swap::kAnotherUsersFile},
      {"the same file, given to another user", Swap::kTheSameFileGivenAway},
  };
  const std::string owners_bits = text_of({.mode = 0600, .group = {}, .acl = {}});
  bool left_out = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.swap != Swap::kAnotherFileOfTheUsers && !testing::can_plant_another_users_files()) {
      left_out = true;
      continue;
    }
    TempDir dir;
    const auto path = dir / "report.txt";
    write_text(path, "looked at");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    struct stat seen {};
    ASSERT_EQ(::lstat(path.c_str(), &seen), 0);

    const auto swapped = dir / "swapped in";
    write_text(swapped, "swapped in");
    switch (c.swap) {
      case Swap::kAnotherFileOfTheUsers: {
        ASSERT_EQ(::chmod(swapped.c_str(), 0660), 0);
        // Where the file system keeps no ACLs, the bits alone differ from the looked-at file's.
        const auto acl = testing::acl_sharing_with_another_user(0660);
        ::setxattr(swapped.c_str(), testing::kAccessAcl, acl.data(), acl.size(), 0);
        ASSERT_EQ(::rename(swapped.c_str(), path.c_str()), 0);
        break;
      }
      case Swap::kAnotherUsersFile:
        ASSERT_EQ(::chown(swapped.c_str(), testing::kAnotherUser, testing::kAnotherGroup), 0);
        ASSERT_EQ(::chmod(swapped.c_str(), 0666), 0);
        ASSERT_EQ(::rename(swapped.c_str(), path.c_str()), 0);
        break;
      case Swap::kTheSameFileGivenAway:
        ASSERT_EQ(::chown(path.c_str(), testing::kAnotherUser, testing::kAnotherGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        break;
    }
    EXPECT_EQ(text_of(access_of_file(path, seen)), owners_bits);
  }
  if (left_out) {
    GTEST_SKIP() << "the cases of another user's file need root, to give a file away";
  }
}

}  // namespace
}  // namespace vq
