// Runs one command of the back end without a window, for tests and benchmarks:
//
//   vq_invoke [--app-id ID] --key-list PATH COMMAND JSON-ARGS
//
// Prints "ok <json>", "err <text>" or "not handled" on standard output and every event as
// "event <name> <payload>" on standard error. Exit status: 0 for ok, 1 for err, 2 otherwise.
// Like the program, it holds the lock on the key list's folder while it runs (waiting for it when
// another process has it), so runs on one key list never lose each other's changes.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "command/invoke_handler.hpp"
#include "folder_lock.hpp"
#include "platform/user_data_protection.hpp"

namespace {

constexpr int kUsage = 2;

class PrintingEventSink : public vq::EventSink {
 public:
  vq::Result<void, std::string> emit(std::string_view event,
                                     const nlohmann::json& payload) override {
    std::cerr << "event " << event << ' ' << payload.dump() << '\n';
    return {};
  }
};

// There is no file manager here: the path is checked as the real reveal checks it, and printed.
class PrintingRevealer : public vq::FileRevealer {
 public:
  vq::Result<void, std::string> reveal(const std::string& path) override {
    std::error_code error;
    const auto canonical = std::filesystem::canonical(path, error);
    if (error) {
      return vq::Err{error.message() + " (os error " + std::to_string(error.value()) + ")"};
    }
    std::cerr << "reveal " << canonical.string() << '\n';
    return {};
  }
};

int usage() {
  std::cerr << "usage: vq_invoke [--app-id ID] --key-list PATH COMMAND JSON-ARGS\n";
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::string app_id = "com.velquist.test";
  std::string key_list;
  int next = 1;
  for (; next + 1 < argc; next += 2) {
    const std::string_view option = argv[next];
    if (option == "--app-id") {
      app_id = argv[next + 1];
    } else if (option == "--key-list") {
      key_list = argv[next + 1];
    } else {
      break;
    }
  }
  if (key_list.empty() || argc - next != 2) {
    return usage();
  }
  const nlohmann::json args = nlohmann::json::parse(argv[next + 1], nullptr, false);
  if (args.is_discarded()) {
    std::cerr << "JSON-ARGS is not JSON\n";
    return kUsage;
  }

  auto folder = vq::FolderLock::open(std::filesystem::absolute(key_list).parent_path());
  if (!folder) {
    std::cerr << folder.error() << '\n';
    return kUsage;
  }
  if (auto locked = folder->lock(); !locked) {
    std::cerr << locked.error() << '\n';
    return kUsage;
  }
  auto container =
      vq::DiContainer::create_at(key_list, std::make_shared<vq::UserDataProtection>(app_id));
  if (!container) {
    std::cerr << container.error() << '\n';
    return kUsage;
  }
  PrintingEventSink window;
  PrintingRevealer revealer;
  const auto reply = vq::invoke_handler({argv[next], args}, *container, window, revealer);
  if (!reply) {
    std::cout << "not handled\n";
    return kUsage;
  }
  if (!*reply) {
    std::cout << "err " << reply->error() << '\n';
    return 1;
  }
  std::cout << "ok " << reply->value() << '\n';
  return 0;
}
