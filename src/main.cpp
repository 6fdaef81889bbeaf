// The program's entry: assembles the shell, its plugins, the command dispatch and the key store,
// builds the application context and runs until the window closes.

#include <pthread.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/invoke_handler.hpp"
#include "config/app_context.hpp"
#include "container/di_container.hpp"
#include "platform/config_dir.hpp"
#include "platform/user_data_protection.hpp"
#include "shell/app_builder.hpp"
#include "shell/cpu_painting.hpp"
#include "shell/plugins/clipboard_plugin.hpp"
#include "shell/plugins/deep_link_plugin.hpp"
#include "shell/plugins/dialog_plugin.hpp"
#include "shell/plugins/fs_plugin.hpp"
#include "shell/plugins/opener_plugin.hpp"
#include "shell/plugins/os_plugin.hpp"
#include "shell/plugins/process_plugin.hpp"
#include "shell/plugins/shell_plugin.hpp"
#include "shell/plugins/single_instance_plugin.hpp"
#include "shell/plugins/updater_plugin.hpp"

namespace {

constexpr int kStartupFailure = 101;
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// The commands' events go to every view of the application.
class AppEvents final : public vq::EventSink {
 public:
  explicit AppEvents(vq::shell::App& app) : app_(app) {}
  vq::Result<void, std::string> emit(std::string_view event,
                                     const nlohmann::json& payload) override {
    return app_.emit(event, payload);
  }

 private:
  vq::shell::App& app_;
};

class OpenerRevealer final : public vq::FileRevealer {
 public:
  explicit OpenerRevealer(vq::shell::App& app) : app_(app) {}
  vq::Result<void, std::string> reveal(const std::string& path) override {
    const auto* opener = app_.plugin<vq::shell::OpenerPlugin>();
    if (opener == nullptr) {
      return vq::Err{std::string("the opener plugin is not registered")};
    }
    return opener->reveal(path);
  }

 private:
  vq::shell::App& app_;
};

// A later start of the program: its first argument goes to the page unchanged.
void on_second_instance(vq::shell::App& app, const std::vector<std::string>& args,
                        const std::string& /*cwd*/) {
  if (auto* deep_link = app.plugin<vq::shell::DeepLinkPlugin>()) {
    deep_link->handle_arguments(app, args);
  }
  if (args.size() > 1) {
    if (auto sent = app.emit("deep-link", nlohmann::json(args[1])); !sent) {
      std::cerr << "Error while emitting the deep-link event: " << sent.error() << '\n';
    }
  }
}

void* build_context(void* slot) {
  try {
    static_cast<std::optional<vq::shell::AppContext>*>(slot)->emplace(vq::app_context());
  } catch (const std::exception&) {
    // Left empty: the caller reports it.
  }
  return nullptr;
}

// The generated context builder needs a larger stack than threads get by default.
vq::Result<vq::shell::AppContext, std::string> app_context_on_large_stack() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  std::optional<vq::shell::AppContext> context;
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, build_context, &context);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    return vq::Err{std::string("unable to create thread with 8MiB stack: ") +
                   std::strerror(created)};
  }
  pthread_join(thread, nullptr);
  if (!context) {
    return vq::Err{std::string("failed to create the generated application context")};
  }
  return std::move(*context);
}

}  // namespace

int main(int argc, char** argv) {
  // Both change the environment, so they run before anything starts a thread (the key store's
  // Secret Service lookup leaves GLib's threads running); the relative folders go first, since
  // Mesa makes its shader cache under XDG_CACHE_HOME.
  vq::ignore_relative_base_folders();
  vq::shell::paint_on_cpu_where_gl_is_software();
  namespace shell = vq::shell;
  std::optional<vq::DiContainer> container;

  shell::AppBuilder builder(std::vector<std::string>(argv, argv + argc));

  const auto key_list = vq::key_list_path();
  if (!key_list) {
    std::cerr << vq::kNoConfigFolder << '\n';
    return kStartupFailure;
  }
  // One process per key list: the single-instance plugin locks the key list's folder before the
  // list is read, whatever runtime folder each start has. A later start reads the list too (a
  // damaged one stops it as it stops a first start) and then hands over to the lock's holder.
  auto single_instance = shell::SingleInstancePlugin::claim(
      key_list->parent_path(), vq::app_identifier(), builder.options(), on_second_instance);
  if (!single_instance) {
    std::cerr << "error while running the application: " << single_instance.error() << '\n';
    return kStartupFailure;
  }
  builder.plugin(std::move(*single_instance))
      .plugin(std::make_unique<shell::DeepLinkPlugin>())
      .plugin(std::make_unique<shell::ClipboardPlugin>())
      .plugin(std::make_unique<shell::UpdaterPlugin>())
      .plugin(std::make_unique<shell::ShellPlugin>())
      .plugin(std::make_unique<shell::DialogPlugin>())
      .plugin(std::make_unique<shell::FsPlugin>())
      .plugin(std::make_unique<shell::OsPlugin>())
      .plugin(std::make_unique<shell::OpenerPlugin>())
      .plugin(std::make_unique<shell::ProcessPlugin>());

  builder.invoke_handler(
      [&container](std::string_view command, const nlohmann::json& args,
                   const shell::WindowHandle& window) -> std::optional<shell::InvokeReply> {
        AppEvents events(window.app());
        OpenerRevealer revealer(window.app());
        return vq::invoke_handler(vq::InvokeRequest{std::string(command), args}, *container, events,
                                  revealer);
      });
  // Once the window has gone, a lock or unlock that runs stops at its next chunk, so the process
  // ends soon and lets go of the key list.
  builder.command_stop([&container] {
    if (container) {
      container->request_stop();
    }
  });

  // The key store loads before any window or hand-over, so a damaged key list file stops every
  // start, a later one included, before it hands anything over.
  auto created = vq::DiContainer::create_at(
      *key_list, std::make_shared<vq::UserDataProtection>(std::string(vq::app_identifier())));
  if (!created) {
    std::cerr << created.error() << '\n';
    return kStartupFailure;
  }
  container.emplace(std::move(*created));

  auto context = app_context_on_large_stack();
  if (!context) {
    std::cerr << context.error() << '\n';
    return kStartupFailure;
  }

  auto status = builder.run(std::move(*context));
  if (!status) {
    std::cerr << "error while running the application: " << status.error() << '\n';
    return kStartupFailure;
  }
  return *status;
}
