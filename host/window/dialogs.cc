#include "dialogs.h"

#include <memory>

#include "base/gobject_ptr.h"
#include "window_bound.h"

namespace mirvo {

void show_message_box(GtkWindow* parent, std::string_view title, std::string_view text) {
  const std::string heading(title);
  const std::string body(text);
  // The texts go in through properties, never through a format string or markup, so that
  // whatever the page passes is shown exactly as it is.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_INFO, GTK_BUTTONS_OK, nullptr);
  g_object_set(dialog, "text", heading.c_str(), "use-markup", FALSE, "secondary-text", body.c_str(),
               "secondary-use-markup", FALSE, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), heading.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

namespace {

// One save dialog in flight: answers its caller exactly once, from the dialog's response.
struct SaveRequest {
  SaveChoice chosen;
  // Follows the owner while the dialog is open.
  std::unique_ptr<WindowBound> bound;
};

// Runs after the owner window's destroy has finished: the dialog opened for it goes
// too, answering as if cancelled, unless the user answered it in the meantime (its handler
// is then disconnected and the emission reaches nobody).
gboolean cancel_orphaned_dialog(gpointer dialog) {
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
  g_signal_emit_by_name(dialog, "response", GTK_RESPONSE_CANCEL);
  return G_SOURCE_REMOVE;
}

void on_save_response(GtkNativeDialog* dialog, int response, gpointer user_data) {
  g_signal_handlers_disconnect_by_data(dialog, user_data);
  std::unique_ptr<SaveRequest> request = adopt_owned<SaveRequest>(user_data);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    g_autofree char* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (filename != nullptr) path = filename;
  }
  request->bound.reset();
  request->chosen(std::move(path));
  g_object_unref(dialog);  // the reference taken when the dialog was made
}

}  // namespace

void choose_save_path(const SaveDialogOptions& options, GtkWindow* owner, SaveChoice chosen) {
  auto request = std::make_unique<SaveRequest>(SaveRequest{std::move(chosen), nullptr});
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  if (owner != nullptr) {
    request->bound = std::make_unique<WindowBound>(owner, nullptr, [dialog] {
      g_idle_add_full(G_PRIORITY_DEFAULT, cancel_orphaned_dialog, g_object_ref(dialog),
                      g_object_unref);
    });
  }
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, options.filter_name.c_str());
  gtk_file_filter_add_pattern(filter, options.pattern.c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);  // takes the floating ref
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), options.proposed_name.c_str());
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), request.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace mirvo
