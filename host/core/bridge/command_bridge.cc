#include "bridge/command_bridge.h"

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace mirvo {

namespace {

using nlohmann::json;

std::string concat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) {
    text += piece;
  }
  return text;
}

// A failure of the call `name` with the page's text `text`.
CommandAnswer call_failure(std::string_view name, std::string text) {
  return Error{std::string(name), std::move(text)};
}

// The JSON reader's description of why `value` is not a string, without the library's
// "[json.exception.type_error.302] " tag, which means nothing to the page.
std::string type_mismatch_text(const json& value) {
  try {
    (void)value.get<std::string>();
  } catch (const json::exception& e) {
    std::string_view text = e.what();
    size_t tag_end = text.find("] ");
    if (text.rfind("[json.exception.", 0) == 0 && tag_end != std::string_view::npos) {
      text.remove_prefix(tag_end + 2);
    }
    return std::string(text);
  }
  // Not reached for a non-string value; kept so that every path has an answer.
  return concat({"type must be string, but is ", value.type_name()});
}

// Wraps `reply` so that it is delivered at most once, however the handler behaves: a handler
// that replies and then throws, or replies twice, must not give the page a second answer.
class OnceReply {
 public:
  explicit OnceReply(CommandReply reply)
      : reply_(std::move(reply)), done_(std::make_shared<std::atomic<bool>>(false)) {}

  // The reply handed to the command. It may outlive the call (a command running as a task
  // answers later), so it shares the delivered flag instead of pointing into this object.
  CommandReply handle() const {
    return [reply = reply_, done = done_](CommandAnswer answer) {
      if (!done->exchange(true)) {
        reply(std::move(answer));
      }
    };
  }

  bool delivered() const { return done_->load(); }

 private:
  CommandReply reply_;
  std::shared_ptr<std::atomic<bool>> done_;
};

// The failure text for a handler that threw instead of answering.
std::string thrown_text(std::string_view name, std::exception_ptr thrown) {
  try {
    std::rethrow_exception(std::move(thrown));
  } catch (const std::exception& e) {
    return concat({"Command ", name, " failed: ", e.what()});
  } catch (...) {
    return concat({"Command ", name, " failed"});
  }
}

// The answer that refuses the call before its handler runs, if any: calls from other
// documents, unknown names and missing or non-text arguments, in this order.
std::optional<CommandAnswer> refusal(const CommandSpec* spec, std::string_view name,
                                     const json& args, bool from_embedded_page) {
  if (!from_embedded_page) {
    return call_failure(name, concat({"Command ", name, " not allowed by ACL"}));
  }
  if (spec == nullptr) {
    return call_failure(name, concat({"Command ", name, " not found"}));
  }
  for (const std::string& key : spec->keys) {
    Result<std::string_view> arg = extract_string_arg(args, spec->name, key);
    if (!arg.ok()) {
      return arg.error();
    }
  }
  return std::nullopt;
}

// The name a call is looked up by: a text as it is, anything else as its JSON text. Text that
// is not UTF-8 is shown with U+FFFD, since that text must not throw either.
std::string name_of(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

void CommandBridge::add(CommandSpec spec) {
  std::string name = spec.name;
  commands_.insert_or_assign(std::move(name), std::move(spec));
}

void CommandBridge::call(Channel channel, std::string_view name, const json& args,
                         bool from_embedded_page, const CommandReply& reply) const {
  OnceReply once(reply);
  CommandReply answer = once.handle();
  try {
    auto found = commands_.find(name);
    const CommandSpec* spec =
        found != commands_.end() && found->second.channel == channel ? &found->second : nullptr;
    if (std::optional<CommandAnswer> refused = refusal(spec, name, args, from_embedded_page)) {
      answer(std::move(*refused));
      return;
    }
    spec->run(args, answer);
  } catch (...) {
    // Nothing may escape into the transport: a thrown handler becomes the call's failure,
    // unless it had already answered.
    if (!once.delivered()) {
      try {
        answer(call_failure(name, thrown_text(name, std::current_exception())));
      } catch (...) {
        // The transport's own reply failed; there is nobody left to tell.
      }
    }
  }
}

void CommandBridge::call_message(const json& message, bool from_embedded_page,
                                 const CommandReply& reply) const {
  if (!message.is_object()) {
    reply(CommandAnswer(Error{"bridge", "malformed bridge message"}));
    return;
  }
  static const json kAbsent;
  const auto member = [&message](const char* key) -> const json& {
    const auto found = message.find(key);
    return found != message.end() ? *found : kAbsent;
  };
  const json& kind = member("kind");
  if (kind == "invoke") {
    // References, not copies: the arguments may hold megabytes of class text.
    call(Channel::invoke, name_of(member("command")), member("args"), from_embedded_page, reply);
  } else {
    call(Channel::direct, kind.is_null() ? std::string() : name_of(kind), message,
         from_embedded_page, reply);
  }
}

Result<std::string_view> extract_string_arg(const json& args, std::string_view command,
                                            std::string_view key) {
  // A call without an argument object, or with something other than an object, has no
  // members, so the failure names the first key the command needs.
  const json* member = nullptr;
  if (args.is_object()) {
    auto found = args.find(std::string(key));
    if (found != args.end()) {
      member = &*found;
    }
  }
  std::string detail;
  if (member == nullptr) {
    detail = concat({"command ", command, " missing required key ", key});
  } else if (!member->is_string()) {
    detail = type_mismatch_text(*member);
  } else {
    return Result<std::string_view>::success(member->get_ref<const std::string&>());
  }
  return Error{std::string(command),
               concat({"invalid args `", key, "` for command `", command, "`: ", detail})};
}

const std::string& text_arg(const json& args, const std::string& key) {
  return args.at(key).get_ref<const std::string&>();
}

}  // namespace mirvo
