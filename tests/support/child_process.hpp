#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

namespace vq::testing {

namespace detail {

struct ChildRun {
  std::string report;
  int status = 0;
};

inline ChildRun run_forked(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    return {"pipe failed", 0};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const std::string report = body();
    const bool complete =
        ::write(pipe_fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(complete ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  ChildRun run;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    run.report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  ::waitpid(pid, &run.status, 0);
  return run;
}

// The process's address space in bytes, as /proc reports it (sanitizers reserve terabytes).
inline rlim_t address_space_in_use() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) {
      return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    }
  }
  return 0;
}

}  // namespace detail

// Runs `body` in a forked child and returns what it reported; lets a test change process-wide
// limits without touching the test runner itself.
inline std::string run_in_child(const std::function<std::string()>& body) {
  return detail::run_forked(body).report;
}

// Runs `body` in a forked child that is stopped after `seconds` and cannot grow its address space
// by more than `growth` bytes (the sanitizers reserve terabytes at start, so a limit on the whole
// would not work).
inline std::string run_in_child_limited(unsigned seconds, rlim_t growth,
                                        const std::function<std::string()>& body) {
  const auto run = detail::run_forked([&] {
    const rlim_t limit = detail::address_space_in_use() + growth;
    const rlimit address_space{.rlim_cur = limit, .rlim_max = limit};
    ::setrlimit(RLIMIT_AS, &address_space);
    ::alarm(seconds);
    return body();
  });
  if (WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGALRM) {
    return "(still busy after " + std::to_string(seconds) + " s)";
  }
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
    return "(the child failed: wait status " + std::to_string(run.status) + ")";
  }
  return run.report;
}

// Within 1 GiB of growth: code that blocks on a pipe or keeps reading a device makes the test
// fail instead of hanging it or exhausting the machine's memory.
inline std::string run_in_child_within(unsigned seconds, const std::function<std::string()>& body) {
  return run_in_child_limited(seconds, rlim_t{1} << 30, body);
}

}  // namespace vq::testing
