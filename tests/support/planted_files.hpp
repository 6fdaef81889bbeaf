#pragma once

// Files that stood at an output path before a writer replaced it: the user's own, or one that
// another user planted in a folder that both may write to. Every writer that replaces files takes
// the same rule, so its tests share these cases.

#include <endian.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "support/files.hpp"

namespace vq::testing {

// The user "nobody" and the group "nogroup".
inline constexpr uid_t kAnotherUser = 65534;
inline constexpr gid_t kAnotherGroup = 65534;

inline constexpr char kAccessAcl[] = "system.posix_acl_access";

struct PlantedFile {
  const char* name;
  bool another_users;
  mode_t mode;
  mode_t expected;             // the bits of the file written over it, under the umask 022
  bool another_group = false;  // the file's group is kAnotherGroup, not the user's
  bool shared_by_acl = false;  // an ACL entry gives kAnotherUser rwx, as `setfacl -m u:nobody:rwx`
};

inline constexpr PlantedFile kPlantedFiles[] = {
    {"own private file", false, 0600, 0600},
    {"own group-readable file", false, 0640, 0640},
    {"own open file", false, 0666, 0666},
    {"own set-user-id program", false, 04755, 0755},
    {"own set-group-id file", false, 02770, 0770},
    {"own sticky file", false, 01777, 0777},
    {"own group-readable file of another group", false, 0640, 0640, true},
    {"own private file shared by an ACL", false, 0600, 0670, false, true},
    {"another user's set-user-id program", true, 04777, 0644},
    {"another user's world-writable file", true, 0666, 0644},
    {"another user's private file", true, 0600, 0644},
    {"another user's set-group-id file", true, 02750, 0644},
};

// The raw ACL that `setfacl -m u:nobody:rwx` gives a file with the bits `mode` (its mask becomes
// rwx), or a folder as its default ACL.
inline std::string acl_sharing_with_another_user(mode_t mode) {
  std::string acl;
  const auto add = [&acl](const auto& part) {
    acl.append(reinterpret_cast<const char*>(&part), sizeof part);
  };
  const auto entry = [](int tag, unsigned permissions, std::uint32_t id) {
    return posix_acl_xattr_entry{.e_tag = htole16(static_cast<std::uint16_t>(tag)),
                                 .e_perm = htole16(static_cast<std::uint16_t>(permissions)),
                                 .e_id = htole32(id)};
  };
  constexpr auto kNoId = static_cast<std::uint32_t>(ACL_UNDEFINED_ID);
  add(posix_acl_xattr_header{.a_version = htole32(POSIX_ACL_XATTR_VERSION)});
  add(entry(ACL_USER_OBJ, (mode >> 6) & 7, kNoId));
  add(entry(ACL_USER, 7, kAnotherUser));
  add(entry(ACL_GROUP_OBJ, (mode >> 3) & 7, kNoId));
  add(entry(ACL_MASK, 7, kNoId));
  add(entry(ACL_OTHER, mode & 7, kNoId));
  return acl;
}

// Only root can give a file to another user or group.
inline bool can_plant_another_users_files() {
  return ::geteuid() == 0;
}

// Puts `file` at `path`. Returns why it could not, or nothing once it stands there.
inline std::optional<std::string> plant(const std::filesystem::path& path,
                                        const PlantedFile& file) {
  if ((file.another_users || file.another_group) && !can_plant_another_users_files()) {
    return "only root can give a file to another user or group";
  }
  write_text(path, "old");
  const uid_t owner = file.another_users ? kAnotherUser : static_cast<uid_t>(-1);
  const gid_t group =
      file.another_users || file.another_group ? kAnotherGroup : static_cast<gid_t>(-1);
  // chmod after chown, which clears set-id bits
  if (::chown(path.c_str(), owner, group) != 0 || ::chmod(path.c_str(), file.mode) != 0) {
    return std::string("chown or chmod failed: ") + std::strerror(errno);
  }
  if (file.shared_by_acl) {
    const auto acl = acl_sharing_with_another_user(file.mode);
    if (::setxattr(path.c_str(), kAccessAcl, acl.data(), acl.size(), 0) != 0) {
      return errno == EOPNOTSUPP
                 ? "the file system of " + path.parent_path().string() + " keeps no ACLs"
                 : std::string("setxattr failed: ") + std::strerror(errno);
    }
  }
  return std::nullopt;
}

// Why some of the planted files were not planted; a test that met any says so by skipping.
class NotPlanted {
 public:
  // Keeps `reason` and says whether there was one.
  bool operator()(const std::optional<std::string>& reason) {
    if (reason) {
      reasons_.insert(*reason);
    }
    return reason.has_value();
  }
  explicit operator bool() const { return !reasons_.empty(); }
  std::string text() const {
    std::string text = "some planted files were left out:";
    for (const auto& reason : reasons_) {
      text += " " + reason + ";";
    }
    return text;
  }

 private:
  std::set<std::string> reasons_;
};

// Who may use a file besides its owner: its bits, owner, group and raw access ACL (empty for none).
struct Access {
  mode_t mode;
  uid_t owner;
  gid_t group;
  std::string acl;
  bool operator==(const Access&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Access& access) {
  out << "mode 0" << std::oct << access.mode << std::dec << ", owner " << access.owner << ", group "
      << access.group << ", ACL of " << access.acl.size() << " bytes";
  for (const unsigned char c : access.acl) {
    out << ' ' << static_cast<unsigned>(c);
  }
  return out;
}

inline Access access_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return {};
  }
  std::string acl(1024, '\0');
  const ssize_t size = ::lgetxattr(path.c_str(), kAccessAcl, acl.data(), acl.size());
  acl.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return {info.st_mode & 07777, info.st_uid, info.st_gid, acl};
}

// The access of a file that this process wrote over `file` (keeping what may be kept) in a folder
// without a set-group-id bit.
inline Access expected_access(const PlantedFile& file) {
  const bool own = !file.another_users;
  return {file.expected, ::geteuid(), own && file.another_group ? kAnotherGroup : ::getegid(),
          own && file.shared_by_acl ? acl_sharing_with_another_user(file.mode) : std::string()};
}

// Sets the process's umask for one scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

}  // namespace vq::testing
