#pragma once

// A fresh back end for one command call: a key store, files to work on, and fakes of the shell.

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "command/invoke_handler.hpp"
#include "shell_fakes.hpp"
#include "support/fake_protection.hpp"
#include "support/temp_dir.hpp"

namespace vq::testing {

// Alice's real key, stored under "u1" with a key whose private key is no key at all.
const Key& alice();
const Key& broken_key();
// A real key that the store does not hold; the recovery files bring it.
const Key& bob();
std::string public_key_of(const Key& key);

// Files in the sandbox folder:
//   plain.txt           "plain content"
//   locked.vqst         "plain content" locked for Alice
//   folder/             an empty folder
//   recovery.json       a key map holding Bob's key
//   recovery-lf.json    the same with a line feed after it
//   recovery-array.json the same key map inside a JSON array
//   recovery-tail.json  the same key map followed by "x"
//   recovery-empty.json an empty key map
class Sandbox {
 public:
  Sandbox();

  // Calls `command`; in `args`, a string member "@name" stands for the path of "name" in the
  // sandbox folder.
  std::optional<CommandReply> call(const std::string& command, nlohmann::json args);

  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  std::filesystem::path key_list() const { return dir_ / "vqst" / "keylist.json"; }
  KeyGateway& gateway() { return container_->get_key_map_use_case.key_gateway; }

  std::shared_ptr<FakeProtection> protection = std::make_shared<FakeProtection>();
  RecordingEventSink window;
  RecordingRevealer revealer;

 private:
  TempDir dir_;
  std::optional<DiContainer> container_;
};

}  // namespace vq::testing
