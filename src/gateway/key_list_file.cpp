#include "gateway/key_list_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>

#include "key/key_json.hpp"
#include "utf8.hpp"
#include "util/atomic_file.hpp"
#include "util/base64.hpp"
#include "util/unique_fd.hpp"

namespace vq {
namespace {

// A PEM boundary line starts with a hyphen-minus, which Base64 never does: such a value was
// written by a version that stored keys unprotected.
bool is_plain_pem(const std::string& value) {
  return !value.empty() && value.front() == '-';
}

Result<std::string, std::string> read_whole(int fd) {
  std::string text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    text.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) {
      return text;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Err{std::string(kKeyListReadFailed)};
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

bool unprotect_private_keys(KeyMaps& key_maps, DataProtection& protection) {
  for (auto& [uid, key_map] : key_maps) {
    for (auto& [name, key] : key_map) {
      if (is_plain_pem(key.private_key)) {
        continue;
      }
      auto blob = base64_decode(key.private_key);
      if (!blob) {
        return false;
      }
      auto plain = protection.unprotect(*blob);
      if (!plain || !is_valid_utf8(*plain)) {
        return false;
      }
      key.private_key = std::move(*plain);
    }
  }
  return true;
}

Result<KeyMaps, std::string> protected_copy(const KeyMaps& key_maps, DataProtection& protection) {
  KeyMaps copy = key_maps;
  for (auto& [uid, key_map] : copy) {
    for (auto& [name, key] : key_map) {
      auto blob = protection.protect(key.private_key);
      if (!blob) {
        return Err{"failed to cast key_maps to string"};
      }
      key.private_key = base64_encode(*blob);
    }
  }
  return copy;
}

// Creates every missing folder of `folder`, each readable by its owner alone.
bool create_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path prefix;
  for (const auto& part : folder) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
  }
  return std::filesystem::is_directory(folder);
}

}  // namespace

Result<KeyMaps, std::string> read_key_list_file(const std::filesystem::path& path,
                                                DataProtection& protection) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return KeyMaps{};
    }
    return Err{std::string(kKeyListReadFailed)};
  }
  auto text = read_whole(fd.get());
  if (!text) {
    return Err{std::move(text).error()};
  }
  auto key_maps = read_key_maps_from_slice(*text);
  if (!key_maps || !unprotect_private_keys(*key_maps, protection)) {
    return Err{std::string(kKeyListParseFailed)};
  }
  return std::move(*key_maps);
}

Result<void, std::string> write_key_list_file(const std::filesystem::path& path,
                                              const KeyMaps& key_maps, DataProtection& protection) {
  auto stored = protected_copy(key_maps, protection);
  if (!stored) {
    return Err{std::move(stored).error()};
  }
  const std::string text = write_key_maps_json(*stored);

  const auto folder = path.parent_path();
  if (folder.empty()) {
    return Err{"failed to get config_dir"};
  }
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored) && !create_private_folders(folder)) {
    return Err{"failed to create dir"};
  }
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return write_file_atomically(path, bytes, {.mode = 0600, .durable = true});
}

}  // namespace vq
