#include "shell/single_instance.hpp"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "fd_io.hpp"
#include "json/args.hpp"
#include "os_error.hpp"
#include "shell/glib_ptr.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

// The running instance's answer once it has taken a line; a start that does not get it was not
// taken, whatever else happened to the connection.
constexpr std::string_view kTaken = "ok\n";
// The lock holder may be between taking the lock and listening, or may be a process without a
// socket at all (a headless run on the same folder); a later start waits this long for it.
constexpr auto kConnectPatience = std::chrono::seconds(3);
// How long a later start waits for the running instance to take its line.
constexpr auto kHandoverTimeout = std::chrono::seconds(10);
// A longer line is no second start of ours.
constexpr std::size_t kMaxLineBytes = 1 << 20;
// When the process is out of descriptors, accepting pauses this long instead of spinning on a
// listener that stays readable.
constexpr guint kAcceptPauseMs = 200;

// The socket's address by its path, or through the open folder when the path is longer than an
// address can hold.
Result<sockaddr_un, std::string> socket_address(const FolderLock& folder, const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string text = (folder.folder() / name).string();
  if (text.size() >= sizeof address.sun_path) {
    text = "/proc/self/fd/" + std::to_string(folder.folder_fd()) + "/" + name;
  }
  if (text.size() >= sizeof address.sun_path) {
    return Err{"the instance socket's name is too long: " + name};
  }
  text.copy(address.sun_path, text.size());
  return address;
}

Result<void, std::string> send_all(int fd, std::string_view bytes) {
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

// Reads the running instance's answer until it closes the connection.
Result<void, std::string> await_taken(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kHandoverTimeout;
  std::string answer;
  char buffer[64];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return Err{std::string("the running instance did not take the arguments in time")};
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      return Err{os_error_text(errno)};
    }
    if (ready <= 0) {
      continue;
    }
    const ssize_t got = read_some(fd, buffer, sizeof buffer);
    if (got > 0 && answer.size() < kTaken.size()) {
      answer.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0 || (got < 0 && errno == ECONNRESET)) {
      if (answer != kTaken) {
        return Err{std::string("the running instance did not take the arguments")};
      }
      return {};
    }
    if (got < 0) {
      return Err{os_error_text(errno)};
    }
  }
}

std::optional<uid_t> peer_uid(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    return std::nullopt;
  }
  return credentials.uid;
}

bool peer_is_same_user(int fd) {
  return peer_uid(fd) == ::getuid();
}

bool out_of_descriptors(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// The absolute path that `arg` names from the later start's folder `cwd`, with its dot segments
// resolved as a URL's would be; nothing for a URL, or for a relative name when that folder is
// unknown (the running instance's own folder is not the start's).
std::optional<std::string> local_path(const std::string& arg, const std::string& cwd) {
  const bool have_cwd = g_path_is_absolute(cwd.c_str());
  if (arg.empty() || (!g_path_is_absolute(arg.c_str()) &&
                      (!have_cwd || g_uri_peek_scheme(arg.c_str()) != nullptr))) {
    return std::nullopt;
  }
  const GCharPtr path(g_canonicalize_filename(arg.c_str(), have_cwd ? cwd.c_str() : nullptr));
  return std::string(path.get());
}

// `arg` as a file: URL when it names a regular file, else unchanged. The running instance looks,
// not the later start: it is the one that opens the file, so its view of the file system counts.
// The file may still go before the page opens it; the page then reports it as for any URL.
std::string as_file_url(const std::string& arg, const std::string& cwd) {
  const auto path = local_path(arg, cwd);
  struct stat info {};
  if (!path || ::stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return arg;
  }
  const GCharPtr url(g_filename_to_uri(path->c_str(), nullptr, nullptr));
  return url ? std::string(url.get()) : arg;
}

// After the program's path, which names a file too.
SecondStart with_file_urls(SecondStart start) {
  for (std::size_t i = 1; i < start.args.size(); ++i) {
    start.args[i] = as_file_url(start.args[i], start.cwd);
  }
  return start;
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
  // A process's arguments and folder never hold a NUL; text that does would name something
  // else in every system call.
  if (json_args::nul_character_at(message)) {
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

std::string instance_socket_name(std::string_view identifier) {
  return std::string(identifier) + ".sock";
}

struct PrimaryInstance::State {
  struct Connection {
    State* state = nullptr;
    std::uint64_t serial = 0;
    UniqueFd fd;
    guint watch = 0;
    guint deadline = 0;
    std::string received;
  };

  FolderLock folder;
  UniqueFd listener;
  std::string socket_name;
  PeerLimits limits;
  guint listen_source = 0;
  guint resume_source = 0;
  Callback callback;
  std::uint64_t next_serial = 0;
  // By serial, so the first one is the oldest.
  std::map<std::uint64_t, std::unique_ptr<Connection>> connections;

  State(FolderLock held_folder, UniqueFd listening, std::string name, PeerLimits peer_limits)
      : folder(std::move(held_folder)),
        listener(std::move(listening)),
        socket_name(std::move(name)),
        limits(peer_limits) {}

  // The socket goes before the lock, so it never removes the socket of a next instance.
  ~State() {
    while (!connections.empty()) {
      close(*connections.begin()->second);
    }
    remove_source(listen_source);
    remove_source(resume_source);
    ::unlinkat(folder.folder_fd(), socket_name.c_str(), 0);
  }

  static void remove_source(guint& source) {
    if (source != 0) {
      g_source_remove(source);
      source = 0;
    }
  }

  void watch_listener() {
    listen_source = g_unix_fd_add(listener.get(), G_IO_IN, &State::on_listener, this);
  }

  static gboolean on_listener(gint fd, GIOCondition, gpointer data) {
    auto* state = static_cast<State*>(data);
    for (;;) {
      UniqueFd accepted(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (accepted) {
        state->admit(std::move(accepted));
        continue;
      }
      const int error = errno;
      if (error == EINTR || error == ECONNABORTED) {
        continue;
      }
      if (!out_of_descriptors(error)) {
        return G_SOURCE_CONTINUE;  // EAGAIN: all taken
      }
      if (!state->connections.empty()) {
        state->close(*state->connections.begin()->second);
        continue;
      }
      state->listen_source = 0;
      state->resume_source = g_timeout_add(kAcceptPauseMs, &State::on_resume, state);
      return G_SOURCE_REMOVE;
    }
  }

  static gboolean on_resume(gpointer data) {
    auto* state = static_cast<State*>(data);
    state->resume_source = 0;
    state->watch_listener();
    return G_SOURCE_REMOVE;
  }

  void admit(UniqueFd accepted) {
    if (!peer_is_same_user(accepted.get())) {
      return;  // closing without an answer tells the peer that nothing was taken
    }
    auto owned = std::make_unique<Connection>();
    Connection& connection = *owned;
    connection.state = this;
    connection.serial = next_serial++;
    connection.fd = std::move(accepted);
    // A later start writes its line right after connecting, so it is mostly here already.
    if (read_line(connection)) {
      return;
    }
    if (connections.size() >= limits.max_connections) {
      close(*connections.begin()->second);
    }
    connection.watch =
        g_unix_fd_add(connection.fd.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                      &State::on_readable, &connection);
    connection.deadline = g_timeout_add(static_cast<guint>(limits.deadline.count()),
                                        &State::on_deadline, &connection);
    connections.emplace(connection.serial, std::move(owned));
  }

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto& connection = *static_cast<Connection*>(data);
    connection.state->read_line(connection);
    return G_SOURCE_CONTINUE;  // read_line removed this source if it is done
  }

  static gboolean on_deadline(gpointer data) {
    auto& connection = *static_cast<Connection*>(data);
    State& state = *connection.state;
    // What has arrived still counts, however busy the main loop was.
    if (!state.read_line(connection)) {
      state.close(connection);
    }
    return G_SOURCE_REMOVE;
  }

  // Reads what the peer has sent; true when the connection is done with (a line taken, an
  // ended or oversized peer), which then no longer exists.
  bool read_line(Connection& connection) {
    char buffer[4096];
    for (;;) {
      const ssize_t got = read_some(connection.fd.get(), buffer, sizeof buffer);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return false;
      }
      if (got > 0) {
        connection.received.append(buffer, static_cast<std::size_t>(got));
      }
      const auto line_end = connection.received.find('\n');
      if (line_end != std::string::npos) {
        auto start = decode_second_start(std::string_view(connection.received).substr(0, line_end));
        if (start) {
          // A peer gone by now learns nothing either way.
          static_cast<void>(::send(connection.fd.get(), kTaken.data(), kTaken.size(),
                                   MSG_NOSIGNAL | MSG_DONTWAIT));
        }
        close(connection);
        if (start && callback) {
          callback(with_file_urls(std::move(*start)));
        }
        return true;
      }
      if (got <= 0 || connection.received.size() > kMaxLineBytes) {
        close(connection);
        return true;
      }
    }
  }

  // Ends one connection; safe from inside its own sources' callbacks, which GLib lets remove
  // themselves.
  void close(Connection& connection) {
    remove_source(connection.watch);
    remove_source(connection.deadline);
    connections.erase(connection.serial);
  }
};

PrimaryInstance::PrimaryInstance(FolderLock folder, UniqueFd listener, std::string socket_name,
                                 PeerLimits limits)
    : state_(std::make_unique<State>(std::move(folder), std::move(listener), std::move(socket_name),
                                     limits)) {}

PrimaryInstance::~PrimaryInstance() = default;

void PrimaryInstance::serve(Callback on_second_start) {
  state_->callback = std::move(on_second_start);
  if (state_->listen_source == 0 && state_->resume_source == 0) {
    state_->watch_listener();
  }
}

Result<std::unique_ptr<PrimaryInstance>, std::string> become_primary(
    FolderLock folder, std::string_view identifier, PrimaryInstance::PeerLimits limits) {
  const std::string name = instance_socket_name(identifier);
  auto address = socket_address(folder, name);
  if (!address) {
    return Err{std::move(address).error()};
  }
  if (::unlinkat(folder.folder_fd(), name.c_str(), 0) != 0 && errno != ENOENT) {
    return Err{"cannot replace " + (folder.folder() / name).string() + ": " + os_error_text(errno)};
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
    return Err{"cannot listen on " + (folder.folder() / name).string() + ": " +
               os_error_text(bind_error)};
  }
  if (::listen(fd.get(), 16) != 0) {
    return Err{os_error_text(errno)};
  }
  return std::make_unique<PrimaryInstance>(std::move(folder), std::move(fd), name, limits);
}

Result<void, std::string> hand_over(const FolderLock& folder, std::string_view identifier,
                                    const SecondStart& self) {
  auto address = socket_address(folder, instance_socket_name(identifier));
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
      // Arguments may name the user's files: they go to no one but the same user.
      if (!peer_is_same_user(fd.get())) {
        return Err{std::string("the instance socket belongs to another user")};
      }
      if (auto sent = send_all(fd.get(), encode_second_start(self)); !sent) {
        return sent;
      }
      ::shutdown(fd.get(), SHUT_WR);
      return await_taken(fd.get());
    }
    const int error = errno;
    const bool not_listening_yet = error == ENOENT || error == ECONNREFUSED;
    if (!not_listening_yet || std::chrono::steady_clock::now() >= give_up) {
      return Err{"cannot reach the running instance: " + os_error_text(error)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace vq::shell
