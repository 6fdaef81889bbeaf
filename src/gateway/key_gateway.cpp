#include "gateway/key_gateway.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "gateway/key_list_file.hpp"
#include "key/key_json.hpp"

namespace vq {

struct KeyGateway::Store {
  explicit Store(KeyListFile file) : file(std::move(file)) {}

  KeyListFile file;
  std::mutex mutex;
  bool poisoned = false;
  KeyMaps key_maps;
};

namespace {
constexpr const char* kLockFailed = "failed to lock key_maps";
}  // namespace

template <class Operation>
auto KeyGateway::locked(Operation&& operation) const
    -> decltype(operation(std::declval<KeyMaps&>())) {
  std::lock_guard lock(store_->mutex);
  if (store_->poisoned) {
    return Err{std::string(kLockFailed)};
  }
  try {
    return operation(store_->key_maps);
  } catch (...) {
    store_->poisoned = true;
    throw;
  }
}

Result<KeyGateway, std::string> KeyGateway::load(std::filesystem::path path,
                                                 std::shared_ptr<DataProtection> protection) {
  auto store = std::make_shared<Store>(KeyListFile(std::move(path), std::move(protection)));
  if (auto loaded = store->file.read(store->key_maps); !loaded) {
    return Err{std::move(loaded).error()};
  }
  return KeyGateway(std::move(store));
}

Result<Key, std::string> KeyGateway::get_key(const std::string& uid,
                                             const std::string& key_id) const {
  return locked([&](KeyMaps& key_maps) -> Result<Key, std::string> {
    const auto map = key_maps.find(uid);
    if (map == key_maps.end()) {
      return Err{"failed to get key_map"};
    }
    const auto key = map->second.find(key_id);
    if (key == map->second.end()) {
      return Err{"failed to get key"};
    }
    return key->second;
  });
}

Result<KeyMap, std::string> KeyGateway::get_key_map(const std::string& uid) const {
  return locked([&](KeyMaps& key_maps) -> Result<KeyMap, std::string> {
    const auto map = key_maps.find(uid);
    if (map == key_maps.end()) {
      return Err{"failed to get key_map"};
    }
    return map->second;
  });
}

Result<void, std::string> KeyGateway::update_key(const std::string& uid, Key key) {
  return locked([&](KeyMaps& key_maps) -> Result<void, std::string> {
    const auto map = key_maps.find(uid);
    if (map == key_maps.end()) {
      return Err{"failed to get ref of key_map"};
    }
    auto id = key.id;
    map->second.insert_or_assign(std::move(id), std::move(key));
    return save(key_maps);
  });
}

Result<void, std::string> KeyGateway::add_key(const std::string& uid, Key key) {
  return locked([&](KeyMaps& key_maps) -> Result<void, std::string> {
    auto id = key.id;
    key_maps[uid].insert_or_assign(std::move(id), std::move(key));
    return save(key_maps);
  });
}

Result<void, std::string> KeyGateway::import_key_map(const std::string& uid, KeyMap key_map) {
  return locked([&](KeyMaps& key_maps) -> Result<void, std::string> {
    auto& map = key_maps[uid];
    for (auto& [name, key] : key_map) {
      map.insert_or_assign(name, std::move(key));
    }
    return save(key_maps);
  });
}

Result<void, std::string> KeyGateway::update_owner(const std::string& old_uid,
                                                   const std::string& new_uid) {
  return locked([&](KeyMaps& key_maps) -> Result<void, std::string> {
    const auto old_map = key_maps.find(old_uid);
    if (old_map == key_maps.end()) {
      return Err{"failed to get old key map"};
    }
    if (old_uid != new_uid) {
      KeyMap moved = std::move(old_map->second);
      key_maps.erase(old_map);
      auto& merged = key_maps[new_uid];
      for (auto& [name, key] : moved) {
        merged.insert_or_assign(name, std::move(key));
      }
    }
    return save(key_maps);
  });
}

Result<void, std::string> KeyGateway::save(const KeyMaps& key_maps) const {
  return store_->file.write(key_maps);
}

}  // namespace vq
