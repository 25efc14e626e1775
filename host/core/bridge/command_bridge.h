// CommandBridge: the one table behind every call from the page.
//
// The transport (bridge_transport.cc) hands each call in with its channel, its name, its JSON
// argument object and whether it came from the embedded page; the bridge refuses or looks the
// call up, checks the entry's text arguments in the table's order and runs the handler with
// the argument object. Every call gets exactly one answer: a JSON result or an error.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace mirvo {

// A call's answer: the JSON result, or the error whose text the page's promise is rejected with.
using CommandAnswer = Result<nlohmann::json>;

namespace answer_detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace answer_detail

// The answer that carries an operation's result: its error, or its value as JSON, where
// Nothing and an empty optional are null.
template <typename T>
CommandAnswer answer_of(Result<T> result) {
  if (!result.ok()) return result.error();
  if constexpr (std::is_same_v<T, Nothing>) {
    return CommandAnswer::success(nullptr);
  } else if constexpr (answer_detail::IsOptional<T>::value) {
    T& value = result.value();
    return CommandAnswer::success(value ? nlohmann::json(std::move(*value)) : nlohmann::json());
  } else {
    return CommandAnswer::success(nlohmann::json(std::move(result.value())));
  }
}

// Delivers a command's answer. Must be called exactly once, on the UI thread.
using CommandReply = std::function<void(CommandAnswer)>;

// A handler gets the call's argument object (null when the page sent none). It is valid only
// until the handler returns, so a handler that answers later copies what it needs.
using CommandHandler = std::function<void(const nlohmann::json& args, CommandReply reply)>;

// How the page reaches an entry: `invoke` for the named commands of __HOST__.invoke; `direct`
// for the window operations and the alert replacement, which the page's script sends under
// their own names and which __HOST__.invoke cannot reach.
enum class Channel { invoke, direct };

struct CommandSpec {
  std::string name;
  std::vector<std::string> keys;  // required text arguments, checked in this order
  CommandHandler run;
  Channel channel = Channel::invoke;
};

class CommandBridge {
 public:
  void add(CommandSpec spec);

  // Handles one call. `args` is the argument object; null or a missing object counts as an
  // empty object. `from_embedded_page` is false for any document not on the resource origin.
  void call(Channel channel, std::string_view name, const nlohmann::json& args,
            bool from_embedded_page, const CommandReply& reply) const;

  // Handles one bridge message as the transport receives it. A message that is not an object
  // fails as malformed. Kind "invoke" calls the command its `command` names with its `args`;
  // any other kind is a direct call of that name, whose arguments are the message itself. A
  // name that is not text is looked up by its JSON text, which names no entry. Nothing
  // escapes, whatever the message holds.
  void call_message(const nlohmann::json& message, bool from_embedded_page,
                    const CommandReply& reply) const;

 private:
  std::map<std::string, CommandSpec, std::less<>> commands_;
};

// The text argument `key` of `command` in `args`, or the invalid-argument failure naming the
// key and the command.
Result<std::string_view> extract_string_arg(const nlohmann::json& args, std::string_view command,
                                            std::string_view key);

// The text member `key` of an argument object whose keys the bridge has already checked (the
// `keys` of the handler's own entry).
const std::string& text_arg(const nlohmann::json& args, const std::string& key);

}  // namespace mirvo
