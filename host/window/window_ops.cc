/*
 * Answers the page's calls on the main window: the handlers share one WindowOps, so isFullscreen
 * reports what setFullscreen last stored there.
 */
#include "window_ops.h"

#include "dialogs.h"
#include "export_command.h"

namespace mirvo {

using nlohmann::json;

void WindowOps::set_fullscreen(bool on) {
  fullscreen_ = on;
  GtkWindow* window = bound_.window();
  // The state is already stored by now, so is_fullscreen() still gives the last request once the
  // window has gone.
  if (window == nullptr) return;
  if (on) {
    gtk_window_fullscreen(window);
  } else {
    gtk_window_unfullscreen(window);
  }
}

WindowHandlers window_handlers(WindowOps& ops) {
  return WindowHandlers{
      .export_class_file = export_class_file_handler(ops.bound()),
      .set_fullscreen =
          [&ops](const json& args, const CommandReply& reply) {
            // A missing `on` counts as false: {} leaves full screen.
            ops.set_fullscreen(args.value("on", false));
            reply(CommandAnswer::success(nullptr));
          },
      .is_fullscreen =
          [&ops](const json&, const CommandReply& reply) {
            reply(CommandAnswer::success(ops.is_fullscreen()));
          },
      // The page goes on at once; the box stays until the user answers it.
      .alert =
          [&ops](const json& args, const CommandReply& reply) {
            reply(CommandAnswer::success(nullptr));
            // Without `text` in the arguments, an empty string is passed on.
            show_message_box(ops.window(), ops.product_name(), args.value("text", ""));
          },
  };
}

}  // namespace mirvo
