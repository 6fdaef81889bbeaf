#include "gateway/key_list_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <span>

#include "atomic_file.hpp"
#include "fd_io.hpp"
#include "key/key_json.hpp"
#include "os_error.hpp"
#include "private_folders.hpp"
#include "regular_file.hpp"
#include "unique_fd.hpp"
#include "utf8.hpp"
#include "util/base64.hpp"

namespace vq {
namespace {

// A PEM boundary line starts with a hyphen-minus, which Base64 never does: such a value was
// written by a version that stored keys unprotected.
bool is_plain_pem(const std::string& value) {
  return !value.empty() && value.front() == '-';
}

Result<std::string, std::string> read_whole(int fd) {
  std::string text;
  if (!read_to_end(fd, text)) {
    return Err{std::string(kKeyListReadFailed)};
  }
  return text;
}

// `path` as one word for a POSIX shell.
std::string shell_word(const std::string& path) {
  const bool plain = !path.empty() && path.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "abcdefghijklmnopqrstuvwxyz"
                                          "0123456789@%+=:,./_-") == std::string::npos;
  if (plain) {
    return path;
  }
  std::string word = "'";
  for (const char c : path) {
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return word + "'";
}

std::string octal_mode(mode_t mode) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777));
  return text.data();
}

enum class Place { folder, file };

// Whoever owns the key list or its folder, or may write to either, could put keys of their own in
// the store, whose public keys the program would then hand out as the user's. Root may own the
// folder, as it may change any file anyway. A sticky folder still lets others create names in
// it, so it counts as writable too. A refusal says, after the read failure, what was refused, why
// and how to put it right.
Result<void, std::string> only_the_user_may_change(int fd, const std::filesystem::path& path,
                                                   Place place) {
  const std::string refused =
      std::string(kKeyListReadFailed) + "\nrefused " +
      (place == Place::folder ? "the key list's folder " : "the key list ") + path.string() + ": ";
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return Err{refused + "cannot inspect it: " + os_error_text(errno)};
  }
  const uid_t user = ::geteuid();
  if (info.st_uid != user && !(place == Place::folder && info.st_uid == 0)) {
    return Err{refused + "it belongs to another user (uid " + std::to_string(info.st_uid) +
               "), who could put keys of their own in it\nmove it away, or give it to yourself "
               "as root: chown " +
               std::to_string(user) + " " + shell_word(path.string())};
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    const std::string writers = (info.st_mode & S_IWOTH) != 0
                                    ? "every user"
                                    : "its group (gid " + std::to_string(info.st_gid) + ")";
    return Err{refused + writers + " may write to it (mode " + octal_mode(info.st_mode) +
               ") and so put keys of their own in it\nmake it yours alone: chmod " +
               (place == Place::folder ? "700 " : "600 ") + shell_word(path.string())};
  }
  return {};
}

template <class ProtectedTexts>
bool unprotect_private_keys(KeyMaps& key_maps, DataProtection& protection,
                            ProtectedTexts& protected_texts) {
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
      protected_texts[uid][name] = {.plain = *plain, .stored = key.private_key};
      key.private_key = std::move(*plain);
    }
  }
  return true;
}

}  // namespace

KeyListFile::KeyListFile(std::filesystem::path path, std::shared_ptr<DataProtection> protection)
    : path_(std::move(path)), protection_(std::move(protection)) {}

Result<void, std::string> KeyListFile::read(KeyMaps& key_maps) {
  // The file is opened from the folder that was checked and checked as opened, so nothing swapped
  // in between a check and the read gets through.
  const std::filesystem::path folder_path = path_.has_parent_path() ? path_.parent_path() : ".";
  const UniqueFd folder(::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    if (errno == ENOENT || errno == ENOTDIR) {
      key_maps.clear();
      return {};
    }
    return Err{std::string(kKeyListReadFailed)};
  }
  if (auto refused = only_the_user_may_change(folder.get(), folder_path, Place::folder); !refused) {
    return refused;
  }
  auto fd = open_regular_file_at(folder.get(), path_.filename(), O_RDONLY);
  if (!fd) {
    if (fd.error() == ENOENT) {
      key_maps.clear();
      return {};
    }
    return Err{std::string(kKeyListReadFailed)};
  }
  if (auto refused = only_the_user_may_change(fd->get(), path_, Place::file); !refused) {
    return refused;
  }
  auto text = read_whole(fd->get());
  if (!text) {
    return Err{std::move(text).error()};
  }
  auto parsed = read_key_maps_from_slice(*text);
  if (!parsed || !unprotect_private_keys(*parsed, *protection_, protected_texts_)) {
    return Err{std::string(kKeyListParseFailed)};
  }
  key_maps = std::move(*parsed);
  return {};
}

Result<KeyMaps, std::string> KeyListFile::protected_copy(const KeyMaps& key_maps) {
  ProtectedTexts used;
  KeyMaps copy;
  for (const auto& [uid, key_map] : key_maps) {
    KeyMap& stored_map = copy[uid];
    auto& known_map = protected_texts_[uid];
    auto& used_map = used[uid];
    for (const auto& [name, key] : key_map) {
      auto known = known_map.find(name);
      ProtectedText entry;
      if (known != known_map.end() && known->second.plain == key.private_key) {
        entry = std::move(known->second);
      } else {
        auto blob = protection_->protect(key.private_key);
        if (!blob) {
          return Err{"failed to cast key_maps to string"};
        }
        entry = {.plain = key.private_key, .stored = base64_encode(*blob)};
      }
      stored_map.emplace(name, Key{.id = key.id,
                                   .private_key = entry.stored,
                                   .owner_name = key.owner_name,
                                   .email = key.email,
                                   .key_name = key.key_name,
                                   .expires_at = key.expires_at});
      used_map.emplace(name, std::move(entry));
    }
  }
  protected_texts_ = std::move(used);  // forget keys that left the store
  return copy;
}

Result<void, std::string> KeyListFile::write(const KeyMaps& key_maps) {
  auto stored = protected_copy(key_maps);
  if (!stored) {
    return Err{std::move(stored).error()};
  }
  const std::string text = write_key_maps_json(*stored);

  const auto folder = path_.parent_path();
  if (folder.empty()) {
    return Err{"failed to get config_dir"};
  }
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored) &&
      (!create_private_folders(folder) || !std::filesystem::is_directory(folder, ignored))) {
    return Err{"failed to create dir"};
  }
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return write_file_atomically(path_, bytes,
                               {.mode = 0600, .durable = true, .keep_existing_mode = false});
}

}  // namespace vq
