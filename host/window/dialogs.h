// The dialog facility: the native message box and the save-file dialog.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

namespace mirvo {

// Shows an information message box titled and headed `title`, with `text` shown literally
// and one OK button. Returns at once; the box closes itself when answered. UI thread only.
void show_message_box(GtkWindow* parent, std::string_view title, std::string_view text);

struct SaveDialogOptions {
  std::string title;        // the window title of the dialog
  std::string filter_name;  // the one file filter's name
  std::string pattern;      // the one file filter's pattern
  std::string proposed_name;
};

// The window a dialog is opened for, taken on the UI thread and safe to hand to a worker: it
// forgets the window once the window has gone.
class DialogOwner {
 public:
  explicit DialogOwner(GtkWindow* window);
  DialogOwner(const DialogOwner&) = delete;
  DialogOwner& operator=(const DialogOwner&) = delete;
  ~DialogOwner();
  // A reference to the window while it lives, or null. UI thread only.
  GtkWindow* dup() const;

 private:
  mutable GWeakRef ref_;
};

// Shows a save dialog on the UI thread and blocks the calling worker thread until the user
// has answered: the chosen path, or nothing when the dialog was cancelled. The dialog is not
// attached to `owner` and not modal, so the page keeps taking input while it is open; but
// when `owner` closes, its dialog is cancelled with it rather than left behind. Must not be
// called on the UI thread, which keeps running while the dialog is open.
std::optional<std::string> choose_save_path_blocking(const SaveDialogOptions& options,
                                                     const DialogOwner& owner);

}  // namespace mirvo
