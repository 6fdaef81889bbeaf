#include "shell/single_instance.hpp"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "os_error.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

// A second start may arrive while the first one is between taking the lock and listening.
constexpr auto kConnectPatience = std::chrono::seconds(3);
// How long a second start waits for the running instance to take its line.
constexpr int kHandoverTimeoutMs = 10'000;
// A longer line is no second start of ours.
constexpr std::size_t kMaxLineBytes = 1 << 20;

Result<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) {
    return Err{"the instance socket path is too long: " + text};
  }
  text.copy(address.sun_path, text.size());
  return address;
}

Result<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Err{os_error_text(errno)};
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

// Waits until the running instance closes the connection, which it does once it has taken the
// line, so this start ends only after its arguments have arrived.
Result<void, std::string> await_close(int fd) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandoverTimeoutMs);
  char buffer[256];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return Err{std::string("the running instance did not take the arguments")};
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      return Err{os_error_text(errno)};
    }
    if (ready <= 0) {
      continue;
    }
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno == ECONNRESET)) {
      return {};
    }
    if (got < 0 && errno != EINTR) {
      return Err{os_error_text(errno)};
    }
  }
}

Result<void, std::string> forward(const std::filesystem::path& socket_path,
                                  const SecondStart& self) {
  auto address = socket_address(socket_path);
  if (!address) {
    return Err{std::move(address).error()};
  }
  const auto give_up = std::chrono::steady_clock::now() + kConnectPatience;
  for (;;) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
      return Err{os_error_text(errno)};
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
      if (auto sent = write_all(fd.get(), encode_second_start(self)); !sent) {
        return sent;
      }
      ::shutdown(fd.get(), SHUT_WR);
      return await_close(fd.get());
    }
    const int error = errno;
    const bool not_listening_yet = error == ENOENT || error == ECONNREFUSED;
    if (!not_listening_yet || std::chrono::steady_clock::now() >= give_up) {
      return Err{"cannot reach the running instance: " + os_error_text(error)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

Result<UniqueFd, std::string> listen_on(const std::filesystem::path& socket_path) {
  auto address = socket_address(socket_path);
  if (!address) {
    return Err{std::move(address).error()};
  }
  if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT) {
    return Err{"cannot replace " + socket_path.string() + ": " + os_error_text(errno)};
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) {
    return Err{os_error_text(errno)};
  }
  const mode_t old_mask = ::umask(0177);
  const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  const int bind_error = errno;
  ::umask(old_mask);
  if (bound != 0) {
    return Err{"cannot listen on " + socket_path.string() + ": " + os_error_text(bind_error)};
  }
  if (::listen(fd.get(), 8) != 0) {
    return Err{os_error_text(errno)};
  }
  return fd;
}

bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         credentials.uid == ::getuid();
}

}  // namespace

std::string encode_second_start(const SecondStart& start) {
  const Json message = {{"cwd", start.cwd}, {"args", start.args}};
  return message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Result<SecondStart, std::string> decode_second_start(std::string_view line) {
  const Json message = Json::parse(line, nullptr, false);
  if (!message.is_object() || !message.contains("cwd") || !message["cwd"].is_string() ||
      !message.contains("args") || !message["args"].is_array()) {
    return Err{std::string("not a second start's message")};
  }
  SecondStart start;
  start.cwd = message["cwd"].get<std::string>();
  for (const auto& arg : message["args"]) {
    if (!arg.is_string()) {
      return Err{std::string("not a second start's message")};
    }
    start.args.push_back(arg.get<std::string>());
  }
  return start;
}

Result<std::filesystem::path, std::string> instance_folder(std::string_view identifier) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && *runtime != '\0') {
    std::error_code error;
    if (std::filesystem::is_directory(runtime, error)) {
      return std::filesystem::path(runtime);
    }
  }
  const uid_t uid = ::getuid();
  const std::filesystem::path folder =
      std::filesystem::path("/tmp") / (std::string(identifier) + "-" + std::to_string(uid));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Err{"cannot create " + folder.string() + ": " + os_error_text(errno)};
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return Err{"cannot use " + folder.string() + ": " + os_error_text(errno)};
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 077) != 0) {
    return Err{"refusing " + folder.string() + ": it is not a private folder of this user"};
  }
  return folder;
}

InstancePaths instance_paths(const std::filesystem::path& folder, std::string_view identifier) {
  const std::string name(identifier);
  return {folder / (name + "-sim.lock"), folder / (name + ".sock")};
}

struct PrimaryInstance::State {
  struct Connection {
    UniqueFd fd;
    guint source = 0;
    std::string received;
  };

  UniqueFd lock;
  UniqueFd listener;
  std::filesystem::path socket_path;
  guint listen_source = 0;
  Callback callback;
  std::map<int, std::unique_ptr<Connection>> connections;

  ~State() {
    for (auto& [fd, connection] : connections) {
      g_source_remove(connection->source);
    }
    if (listen_source != 0) {
      g_source_remove(listen_source);
    }
    ::unlink(socket_path.c_str());
  }

  static gboolean on_listener(gint fd, GIOCondition, gpointer data) {
    auto* state = static_cast<State*>(data);
    for (;;) {
      UniqueFd accepted(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!accepted) {
        return G_SOURCE_CONTINUE;
      }
      if (!peer_is_same_user(accepted.get())) {
        continue;  // closing tells the peer nothing was taken
      }
      auto connection = std::make_unique<Connection>();
      const int key = accepted.get();
      connection->fd = std::move(accepted);
      connection->source =
          g_unix_fd_add(key, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                        &State::on_connection, state);
      state->connections.emplace(key, std::move(connection));
    }
  }

  static gboolean on_connection(gint fd, GIOCondition, gpointer data) {
    auto* state = static_cast<State*>(data);
    Connection& connection = *state->connections.at(fd);
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return G_SOURCE_CONTINUE;
      }
      if (got > 0) {
        connection.received.append(buffer, static_cast<std::size_t>(got));
      }
      const auto line_end = connection.received.find('\n');
      if (line_end != std::string::npos) {
        auto start = decode_second_start(std::string_view(connection.received).substr(0, line_end));
        state->close(fd);
        if (start && state->callback) {
          state->callback(std::move(*start));
        }
        return G_SOURCE_REMOVE;
      }
      if (got <= 0 || connection.received.size() > kMaxLineBytes) {
        state->close(fd);
        return G_SOURCE_REMOVE;
      }
    }
  }

  // Ends one connection from inside its own source callback.
  void close(int fd) {
    const auto found = connections.find(fd);
    found->second->source = 0;
    connections.erase(found);
  }
};

PrimaryInstance::PrimaryInstance(UniqueFd lock, UniqueFd listener,
                                 std::filesystem::path socket_path)
    : state_(std::make_unique<State>()) {
  state_->lock = std::move(lock);
  state_->listener = std::move(listener);
  state_->socket_path = std::move(socket_path);
}

PrimaryInstance::~PrimaryInstance() = default;

void PrimaryInstance::serve(Callback on_second_start) {
  state_->callback = std::move(on_second_start);
  if (state_->listen_source == 0) {
    state_->listen_source =
        g_unix_fd_add(state_->listener.get(), G_IO_IN, &State::on_listener, state_.get());
  }
}

Result<InstanceRole, std::string> claim_instance(const InstancePaths& paths,
                                                 const SecondStart& self) {
  UniqueFd lock(::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) {
    return Err{"cannot open " + paths.lock.string() + ": " + os_error_text(errno)};
  }
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      return Err{"cannot lock " + paths.lock.string() + ": " + os_error_text(errno)};
    }
    if (auto forwarded = forward(paths.socket, self); !forwarded) {
      return Err{std::move(forwarded).error()};
    }
    return InstanceRole{};
  }
  auto listener = listen_on(paths.socket);
  if (!listener) {
    return Err{std::move(listener).error()};
  }
  return InstanceRole{
      std::make_unique<PrimaryInstance>(std::move(lock), std::move(*listener), paths.socket)};
}

}  // namespace vq::shell
