// Running script in a web view and waiting for its answer, shared by the integration harness
// and the in-process benchmarks, which each bring their own way of iterating the main loop.
#pragma once

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace mirvo::test_support {

// The outcome of a script: its value as JSON, or the text of what it threw.
struct ScriptResult {
  bool ok = false;
  nlohmann::json value;
  std::string error;
};

// Iterates the main loop until the predicate holds or time runs out; returns the predicate.
using LoopWait = std::function<bool(const std::function<bool()>& done)>;

namespace detail {

struct ScriptCall {
  bool finished = false;
  ScriptResult result;
};

inline void finish_script_call(GObject* source, GAsyncResult* res, ScriptCall& call) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (value == nullptr) {
    call.result.ok = false;
    call.result.error = error != nullptr ? error->message : "script failed";
  } else {
    call.result.ok = true;
    if (jsc_value_is_undefined(value)) {
      call.result.value = nullptr;
    } else {
      g_autofree char* json = jsc_value_to_json(value, 0);
      call.result.value =
          json != nullptr ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json();
    }
  }
  call.finished = true;
}

}  // namespace detail

// Runs `body` as the body of an async function in the page and waits, with `wait`, for its
// promise.
inline ScriptResult run_script_with(WebKitWebView* view, const std::string& body,
                                    const LoopWait& wait) {
  auto call = std::make_shared<detail::ScriptCall>();
  // The callback may outlive a timed-out wait, so it holds its own reference to the call.
  auto keep = std::make_unique<std::shared_ptr<detail::ScriptCall>>(call);
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer user_data) {
        std::unique_ptr<std::shared_ptr<detail::ScriptCall>> held(
            static_cast<std::shared_ptr<detail::ScriptCall>*>(user_data));
        detail::finish_script_call(source, res, **held);
      },
      keep.release());
  if (!wait([&] { return call->finished; })) {
    return {false, nullptr, "script timed out: " + body};
  }
  return call->result;
}

}  // namespace mirvo::test_support
