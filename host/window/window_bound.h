// WindowBound: the one way an object tied to the main window holds on to it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "base/gobject_ptr.h"

namespace mirvo {

// Owns the signal connections that one object keeps on the main window, its web view and
// whatever else lives as long as they do, and drops all of them at once when the window is
// destroyed or when the owner goes, whichever comes first. Each target object gets one
// GSignalGroup holding every handler the owner keeps on it: a group takes all its handlers
// before it is bound to its target, so they are given in one call.
// From then on window() and view() answer null: an owner checks them before it acts, and a
// callback still queued (a timer, an answer from the web process) finds nothing to act on.
//
// `on_gone` runs once, when the window is destroyed while the owner still lives, after the
// connections have been dropped: there the owner cancels its own timers and requests.
class WindowBound {
 public:
  // One handler: a signal's detailed name and the callback connected to it.
  struct Handler {
    const char* signal;
    GCallback callback;
  };

  // `window` must be alive; `view` may be null for an object that needs only the window.
  WindowBound(GtkWindow* window, WebKitWebView* view, std::function<void()> on_gone = {});
  WindowBound(const WindowBound&) = delete;
  WindowBound& operator=(const WindowBound&) = delete;
  ~WindowBound();

  // Connects every one of `handlers`, each with `data`, to `instance` for as long as the
  // window lives: the one group on `instance`. A null instance, or a call after the window
  // has gone, connects nothing; a second call for an instance that still has its group is
  // refused with a critical warning.
  void connect(gpointer instance, std::initializer_list<Handler> handlers, gpointer data);

  // Drops every connection on `instance` now (the owner is done with it); the others stay.
  void disconnect(gpointer instance);

  // Drops everything now, without calling on_gone.
  void release();

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

 private:
  static void on_window_destroy(GtkWidget* widget, gpointer self);
  // The group whose target is `instance`, or null.
  GSignalGroup* group_of(gpointer instance) const;

  GtkWindow* window_;
  WebKitWebView* view_;
  std::function<void()> on_gone_;
  // The window's destroy, which ends every group; watched on its own, so that the owner's
  // own handlers on the window can still make up the window's one group.
  gulong destroy_handler_ = 0;
  std::vector<GObjectPtr<GSignalGroup>> groups_;
};

}  // namespace mirvo
