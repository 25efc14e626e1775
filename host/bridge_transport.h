// The bridge's transport: __HOST__ and the alert replacement in the page, and the script
// message handler that carries their calls to the CommandBridge and the main window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "command_bridge.h"

namespace mirvo {

// Window operations that the page may use.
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

// The script placed into the top frame at the start of every document load.
const char* bridge_user_script();

// Whether `uri` is a document of the resource origin.
bool is_resource_origin_uri(const char* uri);

// Connects the page side to the host: adds the user script to `manager`, registers the
// message handler and answers each message. `bridge` and `ops` must outlive `view`.
void install_bridge(WebKitWebView* view, WebKitUserContentManager* manager,
                    const CommandBridge& bridge, WindowOps& ops);

}  // namespace mirvo
