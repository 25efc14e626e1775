#include "main_loop.h"

#include <jsc/jsc.h>

#include <ctime>
#include <memory>
#include <thread>

namespace mirvo::test_support {
namespace {

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One script call. The view's callback may come after a wait has timed out, so the call is
// shared between the waiter and the callback. (The check is silenced for the JSON value's
// destructor, which the library declares noexcept although it may allocate.)
struct ScriptCall {  // NOLINT(bugprone-exception-escape)
  bool finished = false;
  ScriptResult result;
};

void finish_script_call(GObject* source, GAsyncResult* res, ScriptCall& call) {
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

}  // namespace

bool wait_until(const std::function<bool()>& done, int timeout_ms, LoopStats* stats) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (Clock::now() > deadline) return done();
    const auto before = Clock::now();
    const double cpu_before = thread_cpu_ms();
    const bool dispatched = g_main_context_iteration(nullptr, FALSE);
    if (dispatched && stats != nullptr) {
      const double took = ms_since(before);
      const double cpu = thread_cpu_ms() - cpu_before;
      if (took > stats->longest_dispatch_ms) stats->longest_dispatch_ms = took;
      if (cpu > stats->longest_dispatch_cpu_ms) stats->longest_dispatch_cpu_ms = cpu;
      stats->dispatches++;
    }
    // A short nap when nothing was ready: fine enough for the benchmarks' timings, and
    // little enough work that a test leaves the processors to the window it drives.
    if (!dispatched) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

void spin(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  wait_until([&] { return Clock::now() > deadline; }, ms + 1000);
}

ScriptResult run_script(WebKitWebView* view, const std::string& body, int timeout_ms,
                        LoopStats* stats) {
  auto call = std::make_shared<ScriptCall>();
  auto keep = std::make_unique<std::shared_ptr<ScriptCall>>(call);
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer user_data) {
        std::unique_ptr<std::shared_ptr<ScriptCall>> held(
            static_cast<std::shared_ptr<ScriptCall>*>(user_data));
        finish_script_call(source, res, **held);
      },
      keep.release());
  if (!wait_until([&] { return call->finished; }, timeout_ms, stats)) {
    return {false, nullptr, "script timed out: " + body};
  }
  return call->result;
}

std::string with_args(const std::string& body, const nlohmann::json& args) {
  return "{\nconst args = " + args.dump() + ";\n" + body + "\n}";
}

ScriptResult run_script_with_args(WebKitWebView* view, const std::string& body,
                                  const nlohmann::json& args, int timeout_ms, LoopStats* stats) {
  return run_script(view, with_args(body, args), timeout_ms, stats);
}

}  // namespace mirvo::test_support
