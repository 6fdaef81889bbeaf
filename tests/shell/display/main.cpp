// Runs the display tests on a private Xvfb, never on the developer's own screen.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "display_support.hpp"

namespace {

struct Xvfb {
  pid_t pid = -1;
  std::string display;
};

Xvfb start_xvfb() {
  int fds[2];
  if (::pipe(fds) != 0) {
    return {};
  }
  const std::string displayfd = std::to_string(fds[1]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", displayfd.c_str(), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  Xvfb server{pid, ""};
  char c = 0;
  while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
    server.display += c;
  }
  ::close(fds[0]);
  return server;
}

bool listing_only(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--gtest_list_tests") {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  Xvfb server;
  if (!listing_only(argc, argv)) {
    server = start_xvfb();
    if (!server.display.empty()) {
      ::setenv("DISPLAY", (":" + server.display).c_str(), 1);
      ::setenv("NO_AT_BRIDGE", "1", 1);
      ::setenv("GSETTINGS_BACKEND", "memory", 1);
      ::unsetenv("WAYLAND_DISPLAY");
      ::unsetenv("GTK_USE_PORTAL");
      vq::shell::testing::display_ready = gtk_init_check(nullptr, nullptr);
    }
  }
  const int status = RUN_ALL_TESTS();
  if (server.pid > 0) {
    ::kill(server.pid, SIGTERM);
    ::waitpid(server.pid, nullptr, 0);
  }
  return status;
}

// Fontconfig keeps its font cache until the process ends; everything else is still checked.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
