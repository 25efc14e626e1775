// WindowOps: the main window's operations that the page may use, and their bridge handlers.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <utility>

#include "bridge/host_commands.h"
#include "window_bound.h"

namespace mirvo {

class WindowOps {
 public:
  // `product_name` heads the message boxes the page asks for.
  WindowOps(GtkWindow* window, bool initially_fullscreen, std::string product_name)
      : bound_(window, nullptr),
        fullscreen_(initially_fullscreen),
        product_name_(std::move(product_name)) {}

  // Records the requested state at once and asks the window for it, while there is one.
  void set_fullscreen(bool on);
  // The state last requested, not what the window manager has made of it.
  bool is_fullscreen() const { return fullscreen_; }
  // The main window; null once it has been destroyed.
  GtkWindow* window() const { return bound_.window(); }
  // What follows the main window, for what must go when it goes.
  const WindowBound& bound() const { return bound_; }
  const std::string& product_name() const { return product_name_; }

 private:
  WindowBound bound_;
  bool fullscreen_;
  std::string product_name_;
};

// The handlers of the direct calls setFullscreen ({on}), isFullscreen and alert ({text}), which
// answer at once on the UI thread, and of export_class_file, whose save dialog goes when the
// window goes. `ops` must outlive the bridge.
WindowHandlers window_handlers(WindowOps& ops);

}  // namespace mirvo
