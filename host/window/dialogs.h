// The dialog facility: the native message box and the save-file dialog.
#pragma once

#include <gtk/gtk.h>

#include <functional>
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

// Called once with the user's answer to a save dialog: the chosen path, or nothing when the
// dialog was cancelled or went with its window.
using SaveChoice = std::function<void(std::optional<std::string> path)>;

// Shows a save dialog and returns at once; `chosen` runs once, on the UI thread, when the user
// has answered. The dialog is not attached to `owner` and not modal, so the page keeps taking
// input while it is open; but when `owner` (may be null) closes, its dialog is cancelled with it
// rather than left behind. UI thread only.
void choose_save_path(const SaveDialogOptions& options, GtkWindow* owner, SaveChoice chosen);

}  // namespace mirvo
