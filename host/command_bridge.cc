#include "command_bridge.h"

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

#include "state_store.h"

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

// Extracts every key of `spec` in the table's order. Returns the first failure's text, or an
// empty optional with `values` filled in.
std::optional<std::string> extract_args(const CommandSpec& spec, const json& args,
                                        std::vector<std::string>& values) {
  values.reserve(spec.keys.size());
  for (const std::string& key : spec.keys) {
    std::string value;
    std::optional<std::string> error = extract_string_arg(args, spec.name, key, value);
    if (error) {
      return error;
    }
    values.push_back(std::move(value));
  }
  return std::nullopt;
}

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

CommandAnswer optional_text_answer(std::optional<std::string> text) {
  if (!text) {
    return CommandAnswer::result(nullptr);
  }
  return CommandAnswer::result(json(std::move(*text)));
}

CommandAnswer load_state_answer(const StateStore& store) {
  Result<std::optional<std::string>> loaded = store.load_state();
  if (!loaded.ok()) {
    return CommandAnswer::failure(loaded.error());
  }
  return optional_text_answer(std::move(loaded.value()));
}

CommandAnswer save_state_answer(const StateStore& store, std::string_view contents) {
  Result<Nothing> saved = store.save_state(contents);
  if (!saved.ok()) {
    return CommandAnswer::failure(saved.error());
  }
  return CommandAnswer::result(nullptr);
}

}  // namespace

void CommandBridge::add(CommandSpec spec) {
  std::string name = spec.name;
  commands_.insert_or_assign(std::move(name), std::move(spec));
}

void CommandBridge::call(std::string_view name, const json& args, bool from_embedded_page,
                         const CommandReply& reply) const {
  OnceReply once(reply);
  CommandReply answer = once.handle();
  try {
    if (!from_embedded_page) {
      answer(CommandAnswer::failure(concat({"Command ", name, " not allowed by ACL"})));
      return;
    }
    auto found = commands_.find(name);
    if (found == commands_.end()) {
      answer(CommandAnswer::failure(concat({"Command ", name, " not found"})));
      return;
    }
    const CommandSpec& spec = found->second;
    std::vector<std::string> values;
    if (std::optional<std::string> error = extract_args(spec, args, values)) {
      answer(CommandAnswer::failure(std::move(*error)));
      return;
    }
    spec.run(std::move(values), answer);
  } catch (...) {
    // Nothing may escape into the transport: a thrown handler becomes the call's failure,
    // unless it had already answered.
    if (!once.delivered()) {
      try {
        answer(CommandAnswer::failure(thrown_text(name, std::current_exception())));
      } catch (...) {
        // The transport's own reply failed; there is nobody left to tell.
      }
    }
  }
}

std::optional<std::string> extract_string_arg(const json& args, std::string_view command,
                                              std::string_view key, std::string& out) {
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
    out = member->get_ref<const std::string&>();
    return std::nullopt;
  }
  return concat({"invalid args `", key, "` for command `", command, "`: ", detail});
}

void add_state_commands(CommandBridge& bridge, const StateStore& store) {
  // The store keeps nothing but its application id, so each command holds its own copy and
  // does not depend on the caller's object living as long as the bridge.
  bridge.add(
      {"load_state", {}, [store](const std::vector<std::string>&, const CommandReply& reply) {
         reply(load_state_answer(store));
       }});
  bridge.add({"save_state",
              {"contents"},
              [store](const std::vector<std::string>& args, const CommandReply& reply) {
                reply(save_state_answer(store, args.at(0)));
              }});
}

}  // namespace mirvo
