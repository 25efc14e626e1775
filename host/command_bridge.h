// CommandBridge: the command table behind the page's __HOST__.invoke.
//
// The transport (bridge_transport.cc) hands each call in as a command name, the JSON
// argument object and whether the call came from the embedded page; the bridge checks it,
// extracts the arguments in the table's order and runs the command. Every call gets exactly
// one answer: a JSON result or an error text.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mirvo {

struct CommandAnswer {
  bool ok = false;
  nlohmann::json value;  // the result when ok
  std::string error;     // the error text when not ok

  static CommandAnswer result(nlohmann::json v) { return {true, std::move(v), {}}; }
  static CommandAnswer failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

// Delivers a command's answer. Must be called exactly once, on the UI thread.
using CommandReply = std::function<void(CommandAnswer)>;

// A command handler gets its arguments as texts, in the order of its `keys`.
using CommandHandler = std::function<void(std::vector<std::string> args, CommandReply reply)>;

struct CommandSpec {
  std::string name;
  std::vector<std::string> keys;  // required string arguments, in extraction order
  CommandHandler run;
};

class CommandBridge {
 public:
  void add(CommandSpec spec);

  // Handles one call. `args` is the argument object; null or a missing object counts as an
  // empty object. `from_embedded_page` is false for any document not on the resource origin.
  void call(std::string_view name, const nlohmann::json& args, bool from_embedded_page,
            const CommandReply& reply) const;

 private:
  std::map<std::string, CommandSpec, std::less<>> commands_;
};

// Extracts the string argument `key` of `command` from `args`. Returns the error text of
// the invalid-argument failure, or an empty optional and sets `out` on success.
std::optional<std::string> extract_string_arg(const nlohmann::json& args, std::string_view command,
                                              std::string_view key, std::string& out);

// Registers load_state and save_state, which run at once on the calling (UI) thread.
class StateStore;
void add_state_commands(CommandBridge& bridge, const StateStore& store);

}  // namespace mirvo
