#include "shell/plugins/process_plugin.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "c_handle.hpp"
#include "os_error.hpp"
#include "shell/app.hpp"

namespace vq::shell {
namespace {

void close_files_on_exec() {
  const CHandle<DIR, ::closedir> fds(::opendir("/proc/self/fd"));
  if (!fds) {
    return;
  }
  const int own = ::dirfd(fds.get());
  while (const dirent* entry = ::readdir(fds.get())) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || end == entry->d_name || fd <= STDERR_FILENO || fd == own) {
      continue;
    }
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) {
      ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
  }
}

}  // namespace

std::string replace_process(const std::string& program, const std::vector<std::string>& args) {
  if (args.empty()) {
    return "no argument list to start the program with";
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  close_files_on_exec();
  ::execv(program.c_str(), argv.data());
  return "cannot start the program again: " + os_error_text(errno);
}

ProcessPlugin::ProcessPlugin() : Plugin("process") {
  add_command("restart", RunOn::main_thread, [](PluginCall& call) -> PluginReply {
    return Err{replace_process("/proc/self/exe", call.app.options().args)};
  });
}

}  // namespace vq::shell
