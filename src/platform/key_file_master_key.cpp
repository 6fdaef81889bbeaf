#include "platform/key_file_master_key.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "fd_io.hpp"
#include "os_error.hpp"
#include "private_folders.hpp"
#include "unique_fd.hpp"

namespace vq {
namespace {

using MaybeKey = std::optional<MasterKey>;

// nullopt when nothing exists at `path`.
Result<MaybeKey, std::string> read_existing(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a FIFO planted at the path from blocking the open.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) {
      return MaybeKey{};
    }
    if (errno == ELOOP) {
      return Err{"master key file is not a regular file"};
    }
    return Err{"cannot open the master key file: " + os_error_text(errno)};
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return Err{"cannot inspect the master key file: " + os_error_text(errno)};
  }
  if (!S_ISREG(info.st_mode)) {
    return Err{"master key file is not a regular file"};
  }
  if (info.st_uid != ::geteuid()) {
    return Err{"master key file belongs to another user"};
  }
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return Err{"master key file is open to other users"};
  }
  if (info.st_size != static_cast<off_t>(MasterKey::kSize)) {
    return Err{"master key file has a wrong length"};
  }

  // One byte more than a key, to notice a file that grew after fstat.
  std::array<std::uint8_t, MasterKey::kSize + 1> buffer{};
  const auto total = read_full(fd.get(), buffer);
  if (!total) {
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return Err{"cannot read the master key file: " + os_error_text(total.error())};
  }
  MaybeKey key;
  if (*total == MasterKey::kSize) {
    key.emplace(std::span<const std::uint8_t, MasterKey::kSize>(buffer.data(), MasterKey::kSize));
  }
  OPENSSL_cleanse(buffer.data(), buffer.size());
  if (!key) {
    return Err{"master key file has a wrong length"};
  }
  return key;
}

Result<void, std::string> create_key_folder(const std::filesystem::path& folder) {
  if (auto created = create_private_folders(folder); !created) {
    return Err{"cannot create the master key folder: " +
               os_error_text(created.error().error_number)};
  }
  if (!folder.empty() && !std::filesystem::is_directory(folder)) {
    return Err{"master key folder is not a folder"};
  }
  return {};
}

class UnlinkOnExit {
 public:
  explicit UnlinkOnExit(std::string path) : path_(std::move(path)) {}
  UnlinkOnExit(const UnlinkOnExit&) = delete;
  UnlinkOnExit& operator=(const UnlinkOnExit&) = delete;
  ~UnlinkOnExit() { ::unlink(path_.c_str()); }

 private:
  std::string path_;
};

// The new key is written in full to a private temporary file and then linked to `path`, which
// fails rather than replaces when another process got there first: readers never see a partial
// key, and a key already in use is never overwritten. nullopt when the other process won.
Result<MaybeKey, std::string> create_new(const std::filesystem::path& path) {
  auto key = MasterKey::generate();
  if (!key) {
    return Err{std::move(key.error())};
  }
  std::string temp_path = path.string() + ".XXXXXX";
  const UniqueFd fd(::mkostemp(temp_path.data(), O_CLOEXEC));  // mode 0600
  if (!fd) {
    return Err{"cannot create the master key file: " + os_error_text(errno)};
  }
  const UnlinkOnExit temp_file(temp_path);
  if (!write_all(fd.get(), key->bytes()) || ::fsync(fd.get()) != 0) {
    return Err{"cannot write the master key file: " + os_error_text(errno)};
  }
  if (::link(temp_path.c_str(), path.c_str()) != 0) {
    if (errno == EEXIST) {
      return MaybeKey{};
    }
    return Err{"cannot create the master key file: " + os_error_text(errno)};
  }
  // Losing the key would lose every value sealed with it, so make the new name durable.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  if (const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) {
    ::fsync(dir.get());
  }
  return MaybeKey(std::move(*key));
}

}  // namespace

Result<MasterKey, std::string> read_master_key_file(const std::filesystem::path& path) {
  auto existing = read_existing(path);
  if (!existing) {
    return Err{std::move(existing.error())};
  }
  if (!*existing) {
    return Err{"there is no master key file"};
  }
  return std::move(**existing);
}

Result<MasterKey, std::string> read_or_create_master_key_file(const std::filesystem::path& path) {
  auto existing = read_existing(path);
  if (!existing) {
    return Err{std::move(existing.error())};
  }
  if (*existing) {
    return std::move(**existing);
  }
  if (auto folders = create_key_folder(path.parent_path()); !folders) {
    return Err{std::move(folders.error())};
  }
  auto created = create_new(path);
  if (!created) {
    return Err{std::move(created.error())};
  }
  if (*created) {
    return std::move(**created);
  }
  return read_master_key_file(path);
}

}  // namespace vq
