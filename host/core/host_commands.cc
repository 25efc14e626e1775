#include "host_commands.h"

#include <utility>

namespace mirvo {

using nlohmann::json;

void add_host_commands(CommandBridge& bridge, const StateStore& store, WindowHandlers window) {
  // __HOST__.invoke's commands. The state commands run at once on the UI thread: a save
  // happens on every keystroke and is one small rename.
  bridge.add({"load_state", {}, [store](const json&, const CommandReply& reply) {
                reply(load_state_answer(store));
              }});
  bridge.add({"save_state", {"contents"}, [store](const json& args, const CommandReply& reply) {
                reply(save_state_answer(store, text_arg(args, "contents")));
              }});
  bridge.add(
      {"export_class_file", {"suggestedName", "contents"}, std::move(window.export_class_file)});

  // The direct calls, which the page's script sends under their own names.
  bridge.add({"setFullscreen", {}, std::move(window.set_fullscreen), Channel::direct});
  bridge.add({"isFullscreen", {}, std::move(window.is_fullscreen), Channel::direct});
  bridge.add({"alert", {}, std::move(window.alert), Channel::direct});
}

}  // namespace mirvo
