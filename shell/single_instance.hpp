#pragma once

// One running program per locked folder (the program locks the folder that holds its data). The
// process that holds the folder's lock listens on a Unix socket inside that folder; a later start
// on the same folder finds the lock taken, sends its working folder and arguments over the
// socket as one JSON line and ends once the running instance has answered that it took them.
// The folder is the user's own, so no other user can take the socket's place first.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "folder_lock.hpp"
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

// The socket's name inside the locked folder.
std::string instance_socket_name(std::string_view identifier);

// The running instance's side: holds the folder's lock and serves the socket on the thread
// default GLib main context until it goes.
class PrimaryInstance {
 public:
  using Callback = std::function<void(SecondStart)>;

  // Peers are closed when they have not sent their line by the deadline, and the oldest one is
  // closed when a new peer would exceed the number: peers that connect and send nothing must not
  // use up the instance's descriptors or keep later starts out.
  struct PeerLimits {
    std::size_t max_connections = 16;
    std::chrono::milliseconds deadline = std::chrono::seconds(3);
  };

  PrimaryInstance(FolderLock folder, UniqueFd listener, std::string socket_name, PeerLimits limits);
  PrimaryInstance(const PrimaryInstance&) = delete;
  PrimaryInstance& operator=(const PrimaryInstance&) = delete;
  ~PrimaryInstance();

  // Calls `on_second_start` on the main context for every start that reaches this instance.
  // Starts that connect earlier wait until then. A launcher may pass a local file for %U as a
  // path or as a file: URL, and the page takes URLs: each argument after the program's path that
  // names an existing regular file, absolute or relative to the start's folder, arrives as a
  // file: URL; folders, URLs and other text arrive as given.
  void serve(Callback on_second_start);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Listens on the socket named from `identifier` inside `folder`, whose lock this process holds,
// replacing a socket left behind by an instance that ended.
Result<std::unique_ptr<PrimaryInstance>, std::string> become_primary(
    FolderLock folder, std::string_view identifier, PrimaryInstance::PeerLimits limits = {});

// Hands `self` to the instance that holds `folder`'s lock and returns once that instance has
// taken it. Fails when no instance of this user answers on the socket in time.
Result<void, std::string> hand_over(const FolderLock& folder, std::string_view identifier,
                                    const SecondStart& self);

}  // namespace vq::shell
