// The bridge's transport: __HOST__ and the alert replacement in the page, and the script
// message handler that carries every one of their calls to the CommandBridge.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

#include "bridge/command_bridge.h"
#include "window_bound.h"

namespace mirvo {

// The name of the script message handler that carries bridge calls; the script below posts to
// it under this name.
inline constexpr std::string_view kBridgeHandlerName = "mirvo";

// The script placed into the top frame at the start of every document load.
const char* bridge_user_script();

// Connects the page side to the host: adds the user script to `manager` (the view's), registers
// the message handler and hands each message to `bridge`, which must outlive the transport.
// Messages are carried while both the transport and the window live.
class BridgeTransport {
 public:
  BridgeTransport(GtkWindow* window, WebKitWebView* view, WebKitUserContentManager* manager,
                  const CommandBridge& bridge);
  BridgeTransport(const BridgeTransport&) = delete;
  BridgeTransport& operator=(const BridgeTransport&) = delete;

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);

  const CommandBridge& bridge_;
  WindowBound bound_;
};

}  // namespace mirvo
