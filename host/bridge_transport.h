// The bridge's transport: __HOST__ and the alert replacement in the page, and the script
// message handler that carries every one of their calls to the CommandBridge.
#pragma once

#include <webkit2/webkit2.h>

#include "command_bridge.h"

namespace mirvo {

// The script placed into the top frame at the start of every document load.
const char* bridge_user_script();

// Connects the page side to the host: adds the user script to `manager`, registers the
// message handler and hands each message to `bridge`, which must outlive `view`.
void install_bridge(WebKitWebView* view, WebKitUserContentManager* manager,
                    const CommandBridge& bridge);

}  // namespace mirvo
