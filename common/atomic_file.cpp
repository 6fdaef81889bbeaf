#include "atomic_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <utility>

#include "fd_io.hpp"
#include "os_error.hpp"
#include "temporary_files.hpp"

namespace vq {
namespace {

Err<std::string> os_failure(int error_number) {
  return Err{os_error_text(error_number)};
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

// The regular file at `path`, or nothing when the path is free or holds a symbolic link (the
// rename replaces the link itself). Anything else is not ours to replace. Whatever is swapped in
// after this look meets only the rename, which never opens or follows it, and the reading of the
// access to keep, which follows no link and keeps nothing of another file.
Result<std::optional<struct stat>, std::string> replaceable_file(
    const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      return std::optional<struct stat>();
    }
    return os_failure(errno);
  }
  if (S_ISLNK(info.st_mode)) {
    return std::optional<struct stat>();
  }
  if (S_ISREG(info.st_mode)) {
    return std::optional<struct stat>(info);
  }
  return os_failure(S_ISDIR(info.st_mode) ? EISDIR : EEXIST);
}

// The process's file-creation mask. Reading it with umask() would change it for a moment, under
// every other thread's feet; /proc has it since Linux 4.7. Without it a new file stays private.
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
  }
  return 077;
}

// In a folder that others may write to, another user may have placed the file being replaced: its
// bits (world-writable, set-user-id), group and ACL must not pass to a file that the writer owns.
// Set-id and sticky bits pass from no file: the writer never asked to run or keep its new file as
// itself.
FileAccess final_access(const std::filesystem::path& path, const AtomicWriteOptions& options,
                        const std::optional<struct stat>& existing) {
  if (options.keep_existing_mode && existing && existing->st_uid == ::geteuid()) {
    return access_of_file(path, *existing);
  }
  return {.mode = options.mode & ~current_umask() & 0777, .group = {}, .acl = {}};
}

// What a file system, or a kernel before 3.11 (EISDIR), answers to O_TMPFILE when it cannot make
// nameless files.
bool refuses_nameless_files(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

std::string descriptor_link(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// No call links a nameless file over an existing one, so it takes a temporary name first. linkat
// with AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH before Linux 6.10, and since then a descriptor
// opened under the caller's own credentials; the descriptor's link in /proc needs no privilege but
// is missing where /proc is not mounted (a mount namespace, a sandbox).
bool link_nameless(int fd, const std::filesystem::path& name) {
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
    return true;
  }
  return errno != EEXIST && ::linkat(AT_FDCWD, descriptor_link(fd).c_str(), AT_FDCWD, name.c_str(),
                                     AT_SYMLINK_FOLLOW) == 0;
}

// Whether link_nameless can name `fd` at commit, asked without making a name: a link onto the
// folder's "." fails with EEXIST once AT_EMPTY_PATH is granted for the descriptor, and with ENOENT
// where it is refused; the descriptor's link exists where /proc does.
bool can_be_named(int fd, const std::filesystem::path& folder) {
  return (::linkat(fd, "", AT_FDCWD, (folder / ".").c_str(), AT_EMPTY_PATH) != 0 &&
          errno == EEXIST) ||
         ::access(descriptor_link(fd).c_str(), F_OK) == 0;
}

// A nameless file in `folder`, locked like a named temporary file so that no cleaner takes it once
// it has its temporary name at commit. No descriptor where the file system refuses nameless files
// or where none could be named: a named temporary file does the work then, chosen before any byte
// is written.
Result<UniqueFd, std::string> open_nameless(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!fd) {
    if (refuses_nameless_files(errno)) {
      return UniqueFd();
    }
    return os_failure(errno);
  }
  if (!can_be_named(fd.get(), folder)) {
    return UniqueFd();
  }
  // Nobody else can lock a file that has no name; where the file system has no locks, no cleaner
  // can take it either.
  ::flock(fd.get(), LOCK_EX | LOCK_NB);
  return fd;
}

Result<void, std::string> sync_folder(const std::filesystem::path& path) {
  UniqueFd fd(::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0) {
    return os_failure(errno);
  }
  return {};
}

}  // namespace

Result<AtomicFileWriter, std::string> AtomicFileWriter::create(const std::filesystem::path& path,
                                                               const AtomicWriteOptions& options) {
  auto existing = replaceable_file(path);
  if (!existing) {
    return Err{std::move(existing).error()};
  }
  const auto folder = folder_of(path);
  remove_leftovers(folder);
  // The file may receive unlocked content: nobody else may open it while it is written, since an
  // open descriptor keeps its access after a later chmod.
  auto nameless = open_nameless(folder);
  if (!nameless) {
    return Err{std::move(nameless).error()};
  }
  UniqueFd fd = std::move(*nameless);
  std::filesystem::path named;
  if (!fd) {
    auto created = create_temporary_file(folder);
    if (!created) {
      return Err{std::move(created).error()};
    }
    fd = std::move(created->fd);
    named = std::move(created->name);
  }
  return AtomicFileWriter(std::move(fd), std::move(named), path,
                          final_access(path, options, *existing), options.durable);
}

AtomicFileWriter::AtomicFileWriter(UniqueFd fd, std::filesystem::path named,
                                   std::filesystem::path target, FileAccess final_access,
                                   bool durable)
    : fd_(std::move(fd)),
      named_(std::move(named)),
      target_(std::move(target)),
      final_access_(std::move(final_access)),
      durable_(durable) {}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : fd_(std::move(other.fd_)),
      named_(std::exchange(other.named_, {})),
      target_(std::move(other.target_)),
      final_access_(std::move(other.final_access_)),
      durable_(other.durable_) {}

AtomicFileWriter::~AtomicFileWriter() {
  if (!named_.empty()) {
    ::unlink(named_.c_str());
  }
}

Result<void, std::string> AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
  if (!write_all(fd_.get(), bytes)) {
    return os_failure(errno);
  }
  return {};
}

Result<void, std::string> AtomicFileWriter::write_at(std::uint64_t offset,
                                                     std::span<const std::uint8_t> bytes) {
  if (!write_all_at(fd_.get(), offset, bytes)) {
    return os_failure(errno);
  }
  return {};
}

Result<void, std::string> AtomicFileWriter::commit() {
  if (!give_access(fd_.get(), final_access_) || (durable_ && ::fsync(fd_.get()) != 0)) {
    return os_failure(errno);
  }
  if (named_.empty()) {
    // A process killed between the link and the rename leaves the complete file under its
    // temporary name, until the next write in the folder removes it.
    auto linked = at_fresh_name(folder_of(target_), [this](const std::filesystem::path& name) {
      return link_nameless(fd_.get(), name);
    });
    if (!linked) {
      return Err{std::move(linked).error()};
    }
    named_ = std::move(*linked);
  }
  if (::rename(named_.c_str(), target_.c_str()) != 0) {
    const int error_number = errno;
    ::unlink(std::exchange(named_, {}).c_str());
    return os_failure(error_number);
  }
  named_.clear();
  if (durable_) {
    return sync_folder(target_);
  }
  return {};
}

Result<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes,
                                                const AtomicWriteOptions& options) {
  auto writer = AtomicFileWriter::create(path, options);
  if (!writer) {
    return Err{std::move(writer).error()};
  }
  if (auto written = writer->write(bytes); !written) {
    return written;
  }
  return writer->commit();
}

}  // namespace vq
