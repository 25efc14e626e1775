// WindowBound: the one way an object tied to the main window holds on to it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

#include "gobject_ptr.h"

namespace mirvo {

// Owns the signal connections that one object keeps on the main window, its web view and
// whatever else lives as long as they do (one GSignalGroup per instance), and drops all of
// them at once when the window is destroyed or when the owner goes, whichever comes first.
// From then on window() and view() answer null: an owner checks them before it acts, and a
// callback still queued (a timer, an answer from the web process) finds nothing to act on.
//
// `on_gone` runs once, when the window is destroyed while the owner still lives, after the
// connections have been dropped: there the owner cancels its own timers and requests.
class WindowBound {
 public:
  // `window` must be alive; `view` may be null for an object that needs only the window.
  WindowBound(GtkWindow* window, WebKitWebView* view, std::function<void()> on_gone = {});
  WindowBound(const WindowBound&) = delete;
  WindowBound& operator=(const WindowBound&) = delete;
  ~WindowBound();

  // Connects `handler` to `signal` of `instance` for as long as the window lives. A null
  // instance, or a call after the window has gone, connects nothing.
  void connect(gpointer instance, const char* signal, GCallback handler, gpointer data);

  // Drops every connection on `instance` now (the owner is done with it); the others stay.
  void disconnect(gpointer instance);

  // Drops everything now, without calling on_gone.
  void release();

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

 private:
  static void on_window_destroy(GtkWidget* widget, gpointer self);

  GtkWindow* window_;
  WebKitWebView* view_;
  std::function<void()> on_gone_;
  std::vector<GObjectPtr<GSignalGroup>> groups_;
};

}  // namespace mirvo
