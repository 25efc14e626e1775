/*
 * Registers the page's window calls on the bridge's direct channel. The entries capture one
 * WindowOps by reference, and its flag is the only state that passes between them.
 */
#include "window_ops.h"

#include "dialogs.h"
#include "host_config.h"

namespace mirvo {

using nlohmann::json;

void WindowOps::set_fullscreen(bool on) {
  fullscreen_ = on;
  if (on) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
}

void add_window_operations(CommandBridge& bridge, WindowOps& ops) {
  bridge.add({"setFullscreen",
              {},
              [&ops](const json& args, const CommandReply& reply) {
                // An object without "on" counts as false, so {} leaves fullscreen.
                ops.set_fullscreen(args.value("on", false));
                reply(CommandAnswer::success(nullptr));
              },
              Channel::direct});
  bridge.add({"isFullscreen",
              {},
              [&ops](const json&, const CommandReply& reply) {
                // After setFullscreen with {"on": true} this answers true at once, even while the
                // window is still changing, because the flag is set before GTK is asked.
                reply(CommandAnswer::success(ops.is_fullscreen()));
              },
              Channel::direct});
  // The page goes on at once; the box stays until the user answers it.
  bridge.add({"alert",
              {},
              [&ops](const json& args, const CommandReply& reply) {
                reply(CommandAnswer::success(nullptr));
                show_message_box(ops.window(), host_config().product_name, args.value("text", ""));
              },
              Channel::direct});
}

}  // namespace mirvo
