#include "shell/plugins/dialog_plugin.hpp"

#include <gtk/gtk.h>

#include "c_handle.hpp"
#include "shell/app.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/plugins/dialog_requests.hpp"
#include "shell/plugins/fs_plugin.hpp"
#include "shell/window.hpp"

namespace vq::shell {

using Json = nlohmann::json;

class DialogPlugin::Shown {
 public:
  Shown(DialogPlugin& plugin, Respond respond) : plugin_(plugin), respond_(std::move(respond)) {}
  Shown(const Shown&) = delete;
  Shown& operator=(const Shown&) = delete;
  virtual ~Shown() = default;

  void set_id(std::uint64_t id) { id_ = id; }
  void answer(PluginReply reply) {
    const Respond respond = std::move(respond_);
    plugin_.forget(id_);  // destroys this
    respond(std::move(reply));
  }
  virtual void show() = 0;

 private:
  DialogPlugin& plugin_;
  Respond respond_;
  std::uint64_t id_ = 0;
};

namespace {

void free_names(GSList* names) {
  g_slist_free_full(names, g_free);
}
using NameList = CHandle<GSList, free_names>;

GtkWindow* parent_of(PluginCall& call) {
  Window* window = call.app.window(call.window_label);
  return window != nullptr ? GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(window->view())))
                           : nullptr;
}

bool is_folder(const std::string& path) {
  return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

UserFolders user_folders() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  return UserFolders{documents != nullptr ? std::optional<std::string>(documents) : std::nullopt,
                     g_get_home_dir()};
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating; the chooser takes it
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

class FileDialog final : public DialogPlugin::Shown {
 public:
  FileDialog(DialogPlugin& plugin, Respond respond, PluginCall& call, FileRequest request,
             GtkFileChooserAction action)
      : Shown(plugin, std::move(respond)),
        app_(call.app),
        request_(std::move(request)),
        native_(gtk_file_chooser_native_new(request_.title ? request_.title->c_str() : nullptr,
                                            parent_of(call), action, nullptr, nullptr)) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native_.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native_.get()), TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request_.multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, action == GTK_FILE_CHOOSER_ACTION_SAVE);
    add_filters(chooser, request_.filters);
    const StartPoint start = start_point(request_.default_path, is_folder, user_folders());
    if (start.folder) {
      gtk_file_chooser_set_current_folder(chooser, start.folder->c_str());
    }
    if (start.name && action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_current_name(chooser, start.name->c_str());
    } else if (start.name && start.folder) {
      const std::string file = *start.folder + "/" + *start.name;
      gtk_file_chooser_select_filename(chooser, file.c_str());
    }
    g_signal_connect(native_.get(), "response", G_CALLBACK(on_response), this);
  }
  ~FileDialog() override {
    g_signal_handlers_disconnect_by_data(native_.get(), this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native_.get()));
  }

  void show() override { gtk_native_dialog_show(GTK_NATIVE_DIALOG(native_.get())); }

 private:
  static void on_response(GtkNativeDialog*, gint response, gpointer self) {
    auto* dialog = static_cast<FileDialog*>(self);
    dialog->answer(dialog->chosen(response));
  }

  PluginReply chosen(gint response) {
    if (response != GTK_RESPONSE_ACCEPT) {
      return Json();
    }
    const NameList files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native_.get())));
    Json paths = Json::array();
    for (const GSList* file = files.get(); file != nullptr; file = file->next) {
      const char* path = static_cast<const char*>(file->data);
      if (!g_utf8_validate(path, -1, nullptr)) {
        return Err{std::string("the chosen path is not valid UTF-8")};
      }
      paths.push_back(path);
    }
    if (paths.empty()) {
      return Json();
    }
    if (auto* fs = app_.plugin<FsPlugin>(); fs != nullptr && fs->scope() != nullptr) {
      for (const auto& path : paths) {
        fs->scope()->allow_path(path.get<std::string>());
      }
    }
    return request_.multiple ? paths : paths.front();
  }

  App& app_;
  FileRequest request_;
  GObjectPtr<GtkFileChooserNative> native_;
};

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::question:
      return GTK_MESSAGE_QUESTION;
    case MessageKind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

class MessageDialog final : public DialogPlugin::Shown {
 public:
  MessageDialog(DialogPlugin& plugin, Respond respond, PluginCall& call, MessageRequest request)
      : Shown(plugin, std::move(respond)), buttons_(request.buttons) {
    widget_ = gtk_message_dialog_new(parent_of(call), GTK_DIALOG_MODAL, message_type(request.kind),
                                     GTK_BUTTONS_NONE, "%s", request.message.c_str());
    GtkDialog* dialog = GTK_DIALOG(widget_);
    if (request.title) {
      gtk_window_set_title(GTK_WINDOW(widget_), request.title->c_str());
    }
    if (!request.cancel_label.empty()) {
      gtk_dialog_add_button(dialog, request.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
    }
    gtk_dialog_add_button(dialog, request.ok_label.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
    g_signal_connect(widget_, "response", G_CALLBACK(on_response), this);
  }
  ~MessageDialog() override {
    g_signal_handlers_disconnect_by_data(widget_, this);
    gtk_widget_destroy(widget_);
  }

  void show() override { gtk_widget_show_all(widget_); }

 private:
  static void on_response(GtkDialog*, gint response, gpointer self) {
    auto* dialog = static_cast<MessageDialog*>(self);
    const bool accepted = response == GTK_RESPONSE_OK;
    dialog->answer(dialog->buttons_ == MessageButtons::ok ? Json() : Json(accepted));
  }

  MessageButtons buttons_;
  GtkWidget* widget_;  // a toplevel: GTK holds it until it is destroyed
};

}  // namespace

DialogPlugin::DialogPlugin() : Plugin("dialog") {
  static constexpr DeferredCommandRow<DialogPlugin> kCommands[] = {
      {"open", &DialogPlugin::open},       {"save", &DialogPlugin::save},
      {"message", &DialogPlugin::message}, {"confirm", &DialogPlugin::confirm},
      {"ask", &DialogPlugin::ask},
  };
  add_commands(*this, kCommands);
}

void DialogPlugin::open(PluginCall& call, Respond respond) {
  auto request = open_request(call.args);
  if (!request) {
    respond(Err{std::move(request).error()});
    return;
  }
  const auto action =
      request->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  show(respond, [&](Respond answer) {
    return std::make_unique<FileDialog>(*this, std::move(answer), call, std::move(*request),
                                        action);
  });
}

void DialogPlugin::save(PluginCall& call, Respond respond) {
  auto request = save_request(call.args);
  if (!request) {
    respond(Err{std::move(request).error()});
    return;
  }
  show(respond, [&](Respond answer) {
    return std::make_unique<FileDialog>(*this, std::move(answer), call, std::move(*request),
                                        GTK_FILE_CHOOSER_ACTION_SAVE);
  });
}

void DialogPlugin::message(PluginCall& call, Respond respond) {
  show_message(call, std::move(respond), MessageButtons::ok);
}

void DialogPlugin::confirm(PluginCall& call, Respond respond) {
  show_message(call, std::move(respond), MessageButtons::ok_cancel);
}

void DialogPlugin::ask(PluginCall& call, Respond respond) {
  show_message(call, std::move(respond), MessageButtons::yes_no);
}

void DialogPlugin::show_message(PluginCall& call, Respond respond, MessageButtons buttons) {
  auto request = message_request(call.args, buttons);
  if (!request) {
    respond(Err{std::move(request).error()});
    return;
  }
  show(respond, [&](Respond answer) {
    return std::make_unique<MessageDialog>(*this, std::move(answer), call, std::move(*request));
  });
}

// Dialogs still open when the application ends go without an answer: nobody waits any more.
DialogPlugin::~DialogPlugin() = default;

void DialogPlugin::show(Respond& respond,
                        const std::function<std::unique_ptr<Shown>(Respond)>& make) {
  if (gdk_display_get_default() == nullptr) {
    respond(Err{std::string("no display to show a dialog on")});
    return;
  }
  auto shown = make(std::move(respond));
  const std::uint64_t id = next_id_++;
  shown->set_id(id);
  Shown& dialog = *shown;
  shown_.emplace(id, std::move(shown));
  dialog.show();
}

void DialogPlugin::forget(std::uint64_t id) {
  shown_.erase(id);
}

}  // namespace vq::shell
