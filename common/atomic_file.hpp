#pragma once

// File replacement that never leaves a partial file behind: the bytes go to a file in the
// target's folder that has no name there until it is complete (O_TMPFILE), readable by its owner
// alone, and is then renamed over the target. A process killed before that leaves nothing, and a
// failure at any step leaves whatever stood at the target path untouched. Where the file system
// refuses nameless files, or where a nameless file could not be named (no /proc, and linkat with
// AT_EMPTY_PATH refused), a hidden temporary file with a name of its own stands in for it. A
// process killed while it writes leaves that one behind, until the next write in that folder
// removes it (temporary_files.hpp).
//
// The target is replaced only when it is absent, a regular file or a symbolic link. A link is
// replaced itself, never followed: a link planted at the path cannot send the bytes elsewhere.
// A folder, a pipe, a device or a socket there is left alone and the write fails at once.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "file_access.hpp"
#include "result.hpp"
#include "unique_fd.hpp"

namespace vq {

struct AtomicWriteOptions {
  // Permission bits of a newly created file (the umask applies).
  mode_t mode = 0666;
  // Flush the file and its folder to the storage device before returning.
  bool durable = false;
  // When replacing a regular file of the same user (the effective user id), give the new one that
  // file's permission bits, less the set-user-id, set-group-id and sticky bits, with its group and
  // its access ACL; where the ACL cannot be read, or the group or the ACL cannot be given, only
  // the file's owner's bits.
  // Another user's file hands over nothing: the new file gets `mode`.
  bool keep_existing_mode = false;
};

// A replacement written piece by piece. Until commit() succeeds the target is untouched, and a
// writer that goes away uncommitted leaves nothing in the folder.
class AtomicFileWriter {
 public:
  // Checks what stands at `path` and creates the file beside it (mode 0600).
  static Result<AtomicFileWriter, std::string> create(const std::filesystem::path& path,
                                                      const AtomicWriteOptions& options);

  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
  ~AtomicFileWriter();

  // Appends `bytes`.
  Result<void, std::string> write(std::span<const std::uint8_t> bytes);
  // Writes `bytes` over what was appended at `offset`.
  Result<void, std::string> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Gives the file its permission bits (group and ACL), flushes it when durable, and renames it
  // over the target.
  // A failed commit leaves the folder as it was.
  Result<void, std::string> commit();

 private:
  AtomicFileWriter(UniqueFd fd, std::filesystem::path named, std::filesystem::path target,
                   FileAccess final_access, bool durable);
  UniqueFd fd_;
  // The file's temporary name: set from the start where a nameless file could not be made or
  // named, given at commit otherwise; empty again once renamed or removed.
  std::filesystem::path named_;
  std::filesystem::path target_;
  FileAccess final_access_;
  bool durable_;
};

// The whole of `bytes` through one AtomicFileWriter.
// Failures carry the operating system's text, e.g. "Permission denied (os error 13)"; a target
// that is not replaced for its kind fails with "Is a directory (os error 21)" (a folder) or
// "File exists (os error 17)".
Result<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes,
                                                const AtomicWriteOptions& options);

}  // namespace vq
