#pragma once

// Who besides its owner may use a file: its permission bits, its group and its access ACL
// ("system.posix_acl_access") decide it together. A file that takes another's place takes all
// three from it, as `cp -p` does, or none of them but the owner's bits: bits alone would open the
// file to whichever group it gets, and an ACL's mask would become its group bits.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vq {

struct FileAccess {
  // Permission bits, never a set-user-id, set-group-id or sticky bit.
  mode_t mode = 0600;
  // The group to give the file; nothing: the one it got when it was made.
  std::optional<gid_t> group;
  // The raw access ACL to give the file, empty for none; nothing: whatever it got when it was made
  // (its folder's default ACL).
  std::optional<std::string> acl;
};

// What the regular file at `path`, which `seen` describes (lstat), hands to a file that takes its
// place: its bits, group and ACL, or only its owner's bits when it cannot be opened as that same
// file, or its ACL cannot be read (a file system or mount that refuses extended attributes).
FileAccess access_of_file(const std::filesystem::path& path, const struct stat& seen);

// Gives the file `fd` its `access`; where its group or its ACL cannot be given, its owner's bits
// alone. False, with errno, only when even those cannot be set.
bool give_access(int fd, const FileAccess& access);

}  // namespace vq
