// WindowOps: the main window's operations that the page may use, and their bridge entries.
#pragma once

#include <gtk/gtk.h>

#include "command_bridge.h"

namespace mirvo {

class WindowOps {
 public:
  explicit WindowOps(GtkWindow* window, bool initially_fullscreen)
      : window_(window), fullscreen_(initially_fullscreen) {}

  // Records the requested state at once and asks the window for it.
  void set_fullscreen(bool on);
  // The state last requested, not what the window manager has made of it.
  bool is_fullscreen() const { return fullscreen_; }
  GtkWindow* window() const { return window_; }

 private:
  GtkWindow* window_;
  bool fullscreen_;
};

// Registers the direct calls setFullscreen ({on}), isFullscreen and alert ({text}), which
// answer at once on the UI thread. `ops` must outlive the bridge.
void add_window_operations(CommandBridge& bridge, WindowOps& ops);

}  // namespace mirvo
