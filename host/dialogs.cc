#include "dialogs.h"

#include <future>
#include <memory>

#include "gobject_ptr.h"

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

// One save dialog in flight: built and shown on the UI thread, answering the waiting worker
// through the promise exactly once.
struct SaveRequest {
  SaveDialogOptions options;
  std::promise<std::optional<std::string>> answer;
};

void on_save_response(GtkNativeDialog* dialog, int response, gpointer user_data) {
  std::unique_ptr<SaveRequest> request = adopt_owned<SaveRequest>(user_data);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    GCharPtr filename(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (filename) path = filename.get();
  }
  request->answer.set_value(std::move(path));
  g_object_unref(dialog);  // the reference taken when the dialog was made
}

gboolean show_save_dialog(gpointer user_data) {
  auto* request = static_cast<SaveRequest*>(user_data);
  const SaveDialogOptions& o = request->options;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      o.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, o.filter_name.c_str());
  gtk_file_filter_add_pattern(filter, o.pattern.c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);  // takes the floating ref
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), o.proposed_name.c_str());
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<std::string> choose_save_path_blocking(const SaveDialogOptions& options) {
  auto request = std::make_unique<SaveRequest>(SaveRequest{options, {}});
  std::future<std::optional<std::string>> answer = request->answer.get_future();
  g_main_context_invoke(nullptr, show_save_dialog, request.release());
  return answer.get();
}

}  // namespace mirvo
