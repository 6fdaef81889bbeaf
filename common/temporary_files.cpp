#include "temporary_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>
#include <utility>

#include "c_handle.hpp"
#include "fd_io.hpp"
#include "os_error.hpp"
#include "os_random.hpp"

namespace vq {
namespace {

constexpr std::string_view kPrefix = ".vq-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomBytes = 8;
constexpr std::size_t kSpaceDigits = 16;
// A live writer changes its file with each chunk and renames it right after the last one, so a file
// unchanged for a day is no live writer's, with room for a slow source and for clocks that differ.
constexpr std::time_t kLeftAfterSeconds = 24 * 60 * 60;

using Listing = CHandle<DIR, ::closedir>;

bool is_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// This boot of this machine and this process's pid namespace, where a pid names one process, as
// 16 hex digits; nothing where /proc does not tell them.
std::optional<std::string> read_process_space() {
  std::array<std::uint8_t, 64> boot{};
  const UniqueFd boot_id(::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC));
  const auto boot_size = boot_id ? read_full(boot_id.get(), boot) : Err{errno};
  std::array<char, 64> pid_space{};
  const ssize_t pid_space_size =
      ::readlink("/proc/self/ns/pid", pid_space.data(), pid_space.size());
  if (!boot_size || *boot_size == 0 || pid_space_size <= 0) {
    return std::nullopt;
  }
  // FNV-1a
  std::uint64_t hash = 14695981039346656037ull;
  const auto add = [&hash](unsigned char c) { hash = (hash ^ c) * 1099511628211ull; };
  std::for_each(boot.begin(), boot.begin() + *boot_size, add);
  std::for_each(pid_space.begin(), pid_space.begin() + pid_space_size, add);
  std::string digits(kSpaceDigits, '0');
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit, hash >>= 4) {
    *digit = "0123456789abcdef"[hash & 0xf];
  }
  return digits;
}

// What a file's name tells of its writer.
struct NameReading {
  enum class Writer {
    kNotTemporary,  // not a temporary file's name
    kUnknown,       // ".vq-<16 hex>.tmp": the writer's boot and pid are not known
    kNamed,         // ".vq-<space>-<pid>-<16 hex>.tmp"
  } writer = Writer::kNotTemporary;
  std::string_view space;
  pid_t pid = 0;
};

NameReading read_name(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
    return {};
  }
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kSuffix.size());
  if (name.size() < 2 * kRandomBytes || !is_hex(name.substr(name.size() - 2 * kRandomBytes))) {
    return {};
  }
  name.remove_suffix(2 * kRandomBytes);
  if (name.empty()) {
    return {.writer = NameReading::Writer::kUnknown, .space = {}, .pid = 0};
  }
  // "<space>-<pid>-", the pid without leading zeros
  if (name.size() < kSpaceDigits + 3 || name[kSpaceDigits] != '-' || name.back() != '-' ||
      !is_hex(name.substr(0, kSpaceDigits)) || name[kSpaceDigits + 1] == '0') {
    return {};
  }
  const auto digits = name.substr(kSpaceDigits + 1, name.size() - kSpaceDigits - 2);
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) {
    return {};
  }
  return {.writer = NameReading::Writer::kNamed, .space = name.substr(0, kSpaceDigits), .pid = pid};
}

// Whether the file's writer is known to have ended: it ran in this boot and pid namespace, and its
// pid names no process now.
bool writer_has_ended(const NameReading& name, const std::optional<std::string>& here) {
  return name.writer == NameReading::Writer::kNamed && here && name.space == *here &&
         ::kill(name.pid, 0) != 0 && errno == ESRCH;
}

bool has_been_left(const struct stat& info) {
  return std::time(nullptr) - info.st_mtim.tv_sec >= kLeftAfterSeconds;
}

// Neither changes while the process runs, so /proc is read once rather than at every write.
const std::optional<std::string>& process_space() {
  static const auto space = read_process_space();
  return space;
}

bool is_same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A temporary file as only a writer of this user makes it: a regular file of the user's with no
// other name. A second name would belong to some other file of the user's.
bool could_be_left_behind(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

// Locks the new file `fd` and checks that `name` is still its name: between the creation and the
// lock, a cleaner may have taken it for a killed writer's file and removed it.
bool lock_under_its_name(int fd, const std::filesystem::path& name) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A file system without locks: no cleaner can take the file either.
    return errno != EWOULDBLOCK;
  }
  struct stat by_fd {};
  struct stat by_name {};
  return ::fstat(fd, &by_fd) == 0 && ::lstat(name.c_str(), &by_name) == 0 &&
         is_same_file(by_fd, by_name);
}

// Removes `name` from the folder `dir` if it still leads to the file that `seen` describes.
void remove_if_still(int dir, const char* name, const struct stat& seen) {
  struct stat now {};
  if (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && is_same_file(now, seen)) {
    ::unlinkat(dir, name, 0);
  }
}

// Removes `name` from the folder `dir` if it is what a killed writer left: its writer has ended
// (`writer_ended`) or it has not changed for long, and the lock shows that no writer holds it
// through this mount. The name is checked to lead to the locked file before it goes.
void remove_if_left_behind(int dir, const char* name, bool writer_ended) {
  struct stat seen {};
  if (::fstatat(dir, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !could_be_left_behind(seen) ||
      !(writer_ended || has_been_left(seen))) {
    return;
  }
  // Read-only: a file given a read-only file's bits before its rename refuses even its owner
  // writing. A shared lock is refused while a writer holds its own as an exclusive one is, and NFS,
  // which passes a flock on as a byte-range lock, grants a shared one to a read-only descriptor.
  const UniqueFd fd(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    // A file that even its owner may not read (0000) cannot be locked: only a descriptor with read
    // or write access takes a flock, not O_PATH. Only its name can show it left behind.
    if (errno == EACCES && writer_ended) {
      remove_if_still(dir, name, seen);
    }
    return;
  }
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !is_same_file(opened, seen) ||
      !could_be_left_behind(opened) || ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
    return;
  }
  remove_if_still(dir, name, seen);
}

}  // namespace

Result<std::filesystem::path, std::string> at_fresh_name(
    const std::filesystem::path& folder,
    const std::function<bool(const std::filesystem::path&)>& make) {
  const auto& space = process_space();
  const std::string writer =
      space ? *space + "-" + std::to_string(::getpid()) + "-" : std::string();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto random = random_hex(kRandomBytes);
    if (!random) {
      return Err{os_error_text(random.error())};
    }
    auto name = folder / (std::string(kPrefix) + writer + *random + std::string(kSuffix));
    if (make(name)) {
      return name;
    }
    if (errno != EEXIST) {
      return Err{os_error_text(errno)};
    }
  }
  return Err{os_error_text(EEXIST)};
}

Result<TemporaryFile, std::string> create_temporary_file(const std::filesystem::path& folder) {
  UniqueFd fd;
  auto name = at_fresh_name(folder, [&fd](const std::filesystem::path& name) {
    fd.reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) {
      return false;
    }
    if (lock_under_its_name(fd.get(), name)) {
      return true;
    }
    fd.reset();
    errno = EEXIST;
    return false;
  });
  if (!name) {
    return Err{std::move(name).error()};
  }
  return TemporaryFile{std::move(fd), std::move(*name)};
}

void remove_leftovers(const std::filesystem::path& folder) {
  const Listing listing(::opendir(folder.c_str()));
  if (!listing) {
    return;
  }
  const auto& here = process_space();
  const int dir = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) {
      continue;
    }
    const auto name = read_name(entry->d_name);
    if (name.writer != NameReading::Writer::kNotTemporary) {
      remove_if_left_behind(dir, entry->d_name, writer_has_ended(name, here));
    }
  }
}

}  // namespace vq
