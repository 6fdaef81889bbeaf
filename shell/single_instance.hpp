#pragma once

// One running instance per user. The first start holds an flock on a lock file and listens on a
// Unix socket next to it; a later start finds the lock taken, sends its working folder and
// arguments over the socket as one JSON line and ends.

#include <glib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"
#include "unique_fd.hpp"

namespace vq::shell {

struct SecondStart {
  std::vector<std::string> args;  // program path first
  std::string cwd;
};

// {"cwd":…,"args":[…]} and a line feed.
std::string encode_second_start(const SecondStart& start);
Result<SecondStart, std::string> decode_second_start(std::string_view line);

struct InstancePaths {
  std::filesystem::path lock;
  std::filesystem::path socket;
};

// $XDG_RUNTIME_DIR, else a private folder /tmp/<identifier>-<uid> (created 0700; refused when
// it belongs to someone else or others may enter it).
Result<std::filesystem::path, std::string> instance_folder(std::string_view identifier);
InstancePaths instance_paths(const std::filesystem::path& folder, std::string_view identifier);

// The running instance's side: holds the lock and serves the socket on the thread default GLib
// main context until it goes.
class PrimaryInstance {
 public:
  using Callback = std::function<void(SecondStart)>;

  PrimaryInstance(UniqueFd lock, UniqueFd listener, std::filesystem::path socket_path);
  PrimaryInstance(const PrimaryInstance&) = delete;
  PrimaryInstance& operator=(const PrimaryInstance&) = delete;
  ~PrimaryInstance();

  // Calls `on_second_start` on the main context for every start that reaches this instance.
  void serve(Callback on_second_start);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What a start became: the running instance, or a later start whose arguments were handed over.
struct InstanceRole {
  std::unique_ptr<PrimaryInstance> primary;  // null when forwarded

  bool forwarded() const { return primary == nullptr; }
};

// Becomes the running instance, or hands `self` to the one that runs. A socket left behind by an
// instance that ended (its lock is free) is replaced.
Result<InstanceRole, std::string> claim_instance(const InstancePaths& paths,
                                                 const SecondStart& self);

}  // namespace vq::shell
