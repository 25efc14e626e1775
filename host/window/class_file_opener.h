// ClassFileOpener: loads a file that the program was started with into the page: a class
// file, or a class list (.xls, .xlsx, .ods, .csv) that the page previews.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/gobject_ptr.h"
#include "base/result.h"
#include "lists/sheet_file.h"
#include "storage/class_shelf.h"
#include "window_bound.h"

namespace mirvo {

// Reads one class file away from the UI thread, waits for the page's first load to finish,
// then hands the file's text to the page's own import (the same one the import button uses),
// so the page checks, cleans, saves and confirms it exactly as it does a chosen file:
// - a file that cannot be read gets a message box naming it, and the class stays as it was;
// - a file larger than kMaxClassFileBytes is refused before it is read whole, and the page
//   says that it is not a class file.
// The text is passed to the page as a value, never as script or markup. The file is given
// to the page once; a later reload of the page does not import it again. It stops by itself
// when the window is destroyed.
//
// A class list (is_list_file_name) is read here, a spreadsheet by the sandboxed sheet reader
// (opened_list_file), and what was read goes to the page's openListFile(name, list), which
// previews it as if it had been chosen with the page's own list button. A file that cannot be
// read at all gets a message box naming it instead.
class ClassFileOpener {
 public:
  static constexpr size_t kMaxClassFileBytes = ::mirvo::kMaxClassFileBytes;

  // `window` and `view` must be alive; `product_name` titles the message box.
  ClassFileOpener(GtkWindow* window, WebKitWebView* view, std::string_view product_name,
                  std::string path, SheetReader sheet_reader = {find_sheet_reader()});
  ClassFileOpener(const ClassFileOpener&) = delete;
  ClassFileOpener& operator=(const ClassFileOpener&) = delete;
  ~ClassFileOpener();

  // The message box text for a file that cannot be read; the path is shown as a file name
  // for display, whatever bytes it holds.
  static std::string unreadable_text(const Error& error);
  static std::string unreadable_list_text(const Error& error);

 private:
  using ReadOutcome = Result<std::optional<std::string>>;

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  // Gives the outcome to the page once both the file has been read and the page has loaded.
  void deliver_when_ready();
  void deliver_list(WebKitWebView* view, const ReadOutcome& outcome);

  std::string product_name_;
  std::string path_;
  bool list_file_;
  GObjectPtr<GCancellable> cancellable_;
  std::optional<ReadOutcome> outcome_;
  bool page_loaded_ = false;
  bool delivered_ = false;
  // Last, so that its connections go first when the opener goes.
  WindowBound bound_;
};

}  // namespace mirvo
