#pragma once

// The key store: every user's keys in memory behind one lock, persisted whole to the key list
// file after every change. Copies of a gateway share one store.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "key/key.hpp"
#include "platform/data_protection.hpp"
#include "result.hpp"

namespace vq {

class KeyGateway {
 public:
  // Reads the key list file at `path`. An absent file (or folder) gives an empty store and writes
  // nothing. Fails with "カギファイルの読み込みに失敗しました" or
  // "カギファイルのパースに失敗しました". A file or folder that others own or may write to fails
  // with the first, followed by a line that names it and why it is refused and one with the command
  // that puts it right.
  static Result<KeyGateway, std::string> load(std::filesystem::path path,
                                              std::shared_ptr<DataProtection> protection);

  Result<Key, std::string> get_key(const std::string& uid, const std::string& key_id) const;
  Result<KeyMap, std::string> get_key_map(const std::string& uid) const;

  // The changing operations save the whole store; a failed save keeps the change in memory.
  Result<void, std::string> update_key(const std::string& uid, Key key);
  Result<void, std::string> add_key(const std::string& uid, Key key);
  Result<void, std::string> import_key_map(const std::string& uid, KeyMap key_map);
  Result<void, std::string> update_owner(const std::string& old_uid, const std::string& new_uid);

 private:
  struct Store;

  explicit KeyGateway(std::shared_ptr<Store> store) : store_(std::move(store)) {}

  // Runs `operation` on the key maps under the lock. An exception escaping it poisons the store:
  // from then on every operation fails with "failed to lock key_maps".
  template <class Operation>
  auto locked(Operation&& operation) const -> decltype(operation(std::declval<KeyMaps&>()));

  Result<void, std::string> save(const KeyMaps& key_maps) const;

  std::shared_ptr<Store> store_;
};

}  // namespace vq
