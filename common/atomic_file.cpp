#include "atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <utility>

#include "fd_io.hpp"
#include "os_error.hpp"
#include "os_random.hpp"

namespace vq {
namespace {

Err<std::string> os_failure(int error_number) {
  return Err{os_error_text(error_number)};
}

// The permission bits of the regular file at `path`, or nothing when the path is free or holds a
// symbolic link (the rename replaces the link itself). Anything else is not ours to replace.
// Whatever is swapped in after this look meets only the rename, which never opens or follows it.
Result<std::optional<mode_t>, std::string> replaceable_file_mode(
    const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      return std::optional<mode_t>();
    }
    return os_failure(errno);
  }
  if (S_ISLNK(info.st_mode)) {
    return std::optional<mode_t>();
  }
  if (S_ISREG(info.st_mode)) {
    return std::optional<mode_t>(info.st_mode & 07777);
  }
  return os_failure(S_ISDIR(info.st_mode) ? EISDIR : EEXIST);
}

// Creates a fresh temporary file beside `path`. Its name does not grow with the target's, so a
// target with the longest name the folder allows can be written too; the leading dot hides it
// from file managers while it exists.
Result<std::pair<UniqueFd, std::filesystem::path>, std::string> create_temporary(
    const std::filesystem::path& path, mode_t mode) {
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto suffix = random_hex(8);
    if (!suffix) {
      return os_failure(suffix.error());
    }
    auto temporary = folder / (".vq-" + *suffix + ".tmp");
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd) {
      return std::pair{std::move(fd), std::move(temporary)};
    }
    if (errno != EEXIST) {
      return os_failure(errno);
    }
  }
  return os_failure(EEXIST);
}

Result<void, std::string> sync_folder(const std::filesystem::path& path) {
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0) {
    return os_failure(errno);
  }
  return {};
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

}  // namespace

Result<AtomicFileWriter, std::string> AtomicFileWriter::create(const std::filesystem::path& path,
                                                               const AtomicWriteOptions& options) {
  auto existing_mode = replaceable_file_mode(path);
  if (!existing_mode) {
    return Err{std::move(existing_mode).error()};
  }
  // The temporary file may receive unlocked content: nobody else may open it while it is written,
  // since an open descriptor keeps its access after a later chmod.
  auto created = create_temporary(path, 0600);
  if (!created) {
    return Err{std::move(created).error()};
  }
  const mode_t final_mode = options.keep_existing_mode && *existing_mode
                                ? **existing_mode
                                : options.mode & ~current_umask() & 07777;
  return AtomicFileWriter(std::move(created->first), std::move(created->second), path, final_mode,
                          options.durable);
}

AtomicFileWriter::AtomicFileWriter(UniqueFd fd, std::filesystem::path temporary,
                                   std::filesystem::path target, mode_t final_mode, bool durable)
    : fd_(std::move(fd)),
      temporary_(std::move(temporary)),
      target_(std::move(target)),
      final_mode_(final_mode),
      durable_(durable) {}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : fd_(std::move(other.fd_)),
      temporary_(std::exchange(other.temporary_, {})),
      target_(std::move(other.target_)),
      final_mode_(other.final_mode_),
      durable_(other.durable_) {}

AtomicFileWriter::~AtomicFileWriter() {
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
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
  if (::fchmod(fd_.get(), final_mode_) != 0 || (durable_ && ::fsync(fd_.get()) != 0) ||
      ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return os_failure(errno);
  }
  temporary_.clear();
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
