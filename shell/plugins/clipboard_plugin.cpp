#include "shell/plugins/clipboard_plugin.hpp"

#include <gtk/gtk.h>

#include "shell/glib_ptr.hpp"
#include "shell/plugins/args.hpp"

namespace vq::shell {
namespace {

GtkClipboard* desktop_clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD)
                            : nullptr;
}

PluginReply write_text(PluginCall& call) {
  auto text = text_arg(call.args, "text");
  if (!text) {
    return Err{std::move(text).error()};
  }
  GtkClipboard* clipboard = desktop_clipboard();
  if (clipboard == nullptr) {
    return Err{std::string("no display to hold the clipboard")};
  }
  gtk_clipboard_set_text(clipboard, text->data(), static_cast<gint>(text->size()));
  // A clipboard manager, where one runs, keeps the text after the program ends.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return nlohmann::json();
}

PluginReply read_text(PluginCall&) {
  GtkClipboard* clipboard = desktop_clipboard();
  if (clipboard == nullptr) {
    return Err{std::string("no display to hold the clipboard")};
  }
  const GCharPtr text(gtk_clipboard_wait_for_text(clipboard));
  if (!text) {
    return Err{std::string("the clipboard holds no text")};
  }
  return nlohmann::json(std::string(text.get()));
}

constexpr CommandRow kCommands[] = {
    {"write_text", RunOn::main_thread, write_text},
    {"read_text", RunOn::main_thread, read_text},
};

}  // namespace

ClipboardPlugin::ClipboardPlugin() : Plugin("clipboard-manager") {
  add_commands(kCommands);
}

}  // namespace vq::shell
