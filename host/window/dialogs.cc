#include "dialogs.h"

#include <future>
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

DialogOwner::DialogOwner(GtkWindow* window) { g_weak_ref_init(&ref_, window); }

DialogOwner::~DialogOwner() { g_weak_ref_clear(&ref_); }

GtkWindow* DialogOwner::dup() const { return static_cast<GtkWindow*>(g_weak_ref_get(&ref_)); }

namespace {

// One save dialog in flight: built and shown on the UI thread, answering the waiting worker
// through the promise exactly once.
struct SaveRequest {
  SaveDialogOptions options;
  std::promise<std::optional<std::string>> answer;
  const DialogOwner* owner;  // lives until the answer has been given
  // Made and dropped on the UI thread: follows the owner while the dialog is open.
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
  request->answer.set_value(std::move(path));
  g_object_unref(dialog);  // the reference taken when the dialog was made
}

gboolean show_save_dialog(gpointer user_data) {
  auto* request = static_cast<SaveRequest*>(user_data);
  const SaveDialogOptions& o = request->options;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      o.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  if (g_autoptr(GtkWindow) owner = request->owner->dup(); owner != nullptr) {
    request->bound = std::make_unique<WindowBound>(owner, nullptr, [dialog] {
      g_idle_add_full(G_PRIORITY_DEFAULT, cancel_orphaned_dialog, g_object_ref(dialog),
                      g_object_unref);
    });
  }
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

std::optional<std::string> choose_save_path_blocking(const SaveDialogOptions& options,
                                                     const DialogOwner& owner) {
  auto request = std::make_unique<SaveRequest>(SaveRequest{options, {}, &owner, {}});
  std::future<std::optional<std::string>> answer = request->answer.get_future();
  // Always queued on the UI thread's loop. g_main_context_invoke would not do here: from a
  // worker whose thread-default context is the global one, it runs the function right in the
  // worker whenever the UI thread is between two turns of its loop, and GTK is not
  // thread-safe (the crash that shows is a CSS value freed twice).
  g_idle_add_full(G_PRIORITY_DEFAULT, show_save_dialog, request.release(), nullptr);
  return answer.get();
}

}  // namespace mirvo
