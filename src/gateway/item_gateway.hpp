#pragma once

// Access to plain files (items) and locked files (locked items), piece by piece or whole.
// Stateless: the piecewise operations hand out a reader or a writer that owns the open file; the
// whole-file ones run one of those to its end and close the file before they return.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "atomic_file.hpp"
#include "bytes.hpp"
#include "result.hpp"
#include "util/file_reader.hpp"

namespace vq {

class ItemGateway {
 public:
  // The whole file, read through open_item / open_locked_item: a regular file (a symbolic link
  // to one is followed), read to its end; a pipe, a device or a folder fails at once, unread.
  // Fails with "failed to get item." / "failed to get locked item.".
  Result<crypto::Bytes, std::string> get_item(const std::filesystem::path& path) const;
  Result<crypto::Bytes, std::string> get_locked_item(const std::filesystem::path& path) const;

  // Replaces the file with `bytes` as a whole, or leaves what stood there untouched: the bytes go
  // to a new file beside it, which then takes its place (and a replaced regular file's permission
  // bits). A symbolic link at the path is itself replaced, never followed, so its target is
  // neither created nor changed. A folder, a pipe, a device or a socket there is left alone and
  // the write fails. Missing folders are not created. Fails with "failed to create item." /
  // "failed to create locked item.".
  Result<void, std::string> create_item(const std::filesystem::path& path,
                                        std::span<const std::uint8_t> bytes) const;
  Result<void, std::string> create_locked_item(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes) const;

  // A reader over the file, opened as get_item opens it, for content of any size. Fails with
  // "failed to get item." / "failed to get locked item.".
  Result<FileReader, std::string> open_item(const std::filesystem::path& path) const;
  Result<FileReader, std::string> open_locked_item(const std::filesystem::path& path) const;

  // A writer whose file takes the path's place only when it is committed, under the rules of
  // create_item; one that is dropped uncommitted leaves the file system as it was. Fails with
  // "failed to create item." / "failed to create locked item.".
  Result<AtomicFileWriter, std::string> start_item(const std::filesystem::path& path) const;
  Result<AtomicFileWriter, std::string> start_locked_item(const std::filesystem::path& path) const;
};

}  // namespace vq
