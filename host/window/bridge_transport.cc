#include "bridge_transport.h"

#include <jsc/jsc.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/gobject_ptr.h"
#include "base/host_config.h"
#include "serving/page_address.h"

namespace mirvo {

const char* bridge_user_script() {
  // Every message is a plain object, passed as it is so that megabytes of class text are
  // neither escaped here nor parsed again in the host. Every answer is {ok: true, value} or
  // {ok: false, error}, unwrapped here so that a failure rejects with a plain string.
  return R"JS((function () {
  'use strict';
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.mirvo;
  if (!handler) return;
  function post(message) {
    var sent;
    try {
      sent = handler.postMessage(message);
    } catch (e) {
      return Promise.reject(String(e && e.message || e));
    }
    return sent.then(function (answer) {
      var a = typeof answer === 'string' ? JSON.parse(answer) : answer;
      if (a && a.ok) return a.value;
      throw (a && typeof a.error === 'string') ? a.error : 'bridge failure';
    });
  }
  var host = Object.freeze({
    invoke: function (command, args) {
      return post({ kind: 'invoke', command: String(command), args: args === undefined ? null : args });
    },
    setFullscreen: function (on) {
      return post({ kind: 'setFullscreen', on: !!on }).then(function () { return undefined; });
    },
    isFullscreen: function () {
      return post({ kind: 'isFullscreen' });
    }
  });
  Object.defineProperty(window, '__HOST__', { value: host, enumerable: false, configurable: false, writable: false });
  window.alert = function alert(message) {
    post({ kind: 'alert', text: arguments.length === 0 ? '' : String(message) }).catch(function () {});
  };
})();)JS";
}

namespace {

// Answers one message exactly once, with a JSON value made in the message's own script
// context.
class Answerer {
 public:
  Answerer(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(GObjectPtr<JSCContext>::ref(context)) {}
  Answerer(const Answerer&) = delete;
  Answerer& operator=(const Answerer&) = delete;
  ~Answerer() {
    if (reply_ == nullptr) return;
    try {
      answer(Error{"bridge", "no answer"});
    } catch (...) {
      // Nothing more can be done for a call whose answer cannot even be built.
    }
  }

  void answer(const CommandAnswer& a) {
    JSCContext* context = context_.get();
    g_autoptr(JSCValue) wrapped = jsc_value_new_object(context, nullptr, nullptr);
    g_autoptr(JSCValue) ok = jsc_value_new_boolean(context, a.ok());
    jsc_value_object_set_property(wrapped, "ok", ok);
    g_autoptr(JSCValue) payload = nullptr;
    if (!a.ok()) {
      payload = jsc_value_new_string(context, a.error().text.c_str());
    } else if (a.value().is_string()) {
      // A state file of several megabytes goes back as one string, not as JSON text.
      const auto& text = a.value().get_ref<const std::string&>();
      g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
      payload = jsc_value_new_string_from_bytes(context, bytes);
    } else {
      const std::string json = a.value().dump();
      payload = jsc_value_new_from_json(context, json.c_str());
    }
    jsc_value_object_set_property(wrapped, a.ok() ? "value" : "error", payload);
    webkit_script_message_reply_return_value(reply_, wrapped);
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

// Converts a message value to JSON. Strings are taken over directly, and objects member by
// member down to the command's arguments, so that a large text argument is copied once and
// never escaped or parsed. Anything else goes through its JSON form. Undefined gives nothing.
std::optional<nlohmann::json> to_json(JSCValue* value, int depth) {
  if (jsc_value_is_undefined(value)) return std::nullopt;
  if (jsc_value_is_string(value)) {
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return nlohmann::json(std::string(data != nullptr ? data : "", size));
  }
  if (depth > 0 && jsc_value_is_object(value) && !jsc_value_is_array(value) &&
      !jsc_value_is_function(value)) {
    nlohmann::json object = nlohmann::json::object();
    g_auto(GStrv) names = jsc_value_object_enumerate_properties(value);
    for (gchar** name = names; names != nullptr && *name != nullptr; ++name) {
      g_autoptr(JSCValue) member = jsc_value_object_get_property(value, *name);
      if (auto converted = to_json(member, depth - 1)) object[*name] = std::move(*converted);
    }
    return object;
  }
  g_autofree char* json = jsc_value_to_json(value, 0);
  if (json == nullptr) return std::nullopt;
  return nlohmann::json::parse(json, nullptr, false);
}

}  // namespace

gboolean BridgeTransport::on_message(WebKitUserContentManager* /*manager*/, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer self) {
  const auto* transport = static_cast<const BridgeTransport*>(self);
  auto answerer = std::make_shared<Answerer>(reply, jsc_value_get_context(value));
  nlohmann::json message;
  if (jsc_value_is_string(value)) {
    // A message may also arrive as JSON text.
    g_autofree char* text = jsc_value_to_string(value);
    message = nlohmann::json::parse(text, nullptr, false);
  } else if (auto converted = to_json(value, 2)) {
    message = std::move(*converted);
  }
  WebKitWebView* view = transport->bound_.view();
  if (view == nullptr) {
    answerer->answer(Error{"bridge", "the window has closed"});
    return TRUE;
  }
  const char* uri = webkit_web_view_get_uri(view);
  const bool allowed = uri != nullptr && is_origin_uri(uri);
  transport->bridge_.call_message(message, allowed,
                                  [answerer](const CommandAnswer& a) { answerer->answer(a); });
  return TRUE;
}

BridgeTransport::BridgeTransport(GtkWindow* window, WebKitWebView* view,
                                 WebKitUserContentManager* manager, const CommandBridge& bridge)
    : bridge_(bridge), bound_(window, view) {
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(bridge_user_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);

  const std::string name(kBridgeHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(),
                                                                         nullptr);
  const std::string signal = "script-message-with-reply-received::" + name;
  bound_.connect(manager, {{signal.c_str(), G_CALLBACK(on_message)}}, this);
}

}  // namespace mirvo
