#include "sandbox.hpp"

#include <gtest/gtest.h>

#include "adapters/key_adapters.hpp"
#include "key/key_json.hpp"
#include "support/files.hpp"
#include "support/test_keys.hpp"

namespace vq::testing {

const Key& alice() {
  return generated_key(0);
}

const Key& bob() {
  return generated_key(1);
}

const Key& broken_key() {
  static const Key key{.id = "broken",
                       .private_key = "not a key",
                       .owner_name = "Broken",
                       .email = std::nullopt,
                       .key_name = "Broken",
                       .expires_at = std::nullopt};
  return key;
}

std::string public_key_of(const Key& key) {
  return key_address_from_key(key).value().public_key;
}

Sandbox::Sandbox() {
  auto container = DiContainer::create_at(key_list(), protection);
  EXPECT_TRUE(container) << container.error();
  container_.emplace(std::move(*container));
  EXPECT_TRUE(gateway().import_key_map(
      "u1", KeyMap{{alice().id, alice()}, {broken_key().id, broken_key()}}));

  write_text(path("plain.txt"), "plain content");
  const auto locked =
      encrypt_with_key_address(to_bytes("plain content"), key_address_from_key(alice()).value());
  write_text(path("locked.vqst"), std::string(locked->begin(), locked->end()));
  std::filesystem::create_directory(path("folder"));
  const std::string recovery = write_key_map_json(KeyMap{{bob().id, bob()}});
  write_text(path("recovery.json"), recovery);
  write_text(path("recovery-lf.json"), recovery + "\n");
  write_text(path("recovery-array.json"), "[" + recovery + "]");
  write_text(path("recovery-tail.json"), recovery + "x");
  write_text(path("recovery-empty.json"), "{}");
}

std::optional<CommandReply> Sandbox::call(const std::string& command, nlohmann::json args) {
  if (args.is_object()) {
    for (auto& [name, value] : args.items()) {
      if (const auto* text = value.get_ptr<const std::string*>(); text && text->starts_with('@')) {
        value = path(text->substr(1)).string();
      }
    }
  }
  return invoke_handler({command, std::move(args)}, *container_, window, revealer);
}

}  // namespace vq::testing
