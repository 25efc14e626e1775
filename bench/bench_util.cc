/*
 * Runs script in a page for the benchmarks and turns a failure into the end of the process. Both
 * must_run forms pass their ScriptResult through value_or_exit, so callers receive a value and
 * need no error check. wait_for_first_frame reports failure as false instead, and leaves the
 * reaction to its caller.
 */
#include "bench_util.h"

#include <cstdio>
#include <cstdlib>

namespace mirvo::bench {

namespace {

// The script's value; when it failed, the run ends with the script and its values on
// standard error.
nlohmann::json value_or_exit(const ScriptResult& r, const std::string& body,
                             const nlohmann::json* args) {
  if (r.ok) return r.value;
  std::fprintf(stderr, "script failed: %s\n--- script ---\n%s\n", r.error.c_str(), body.c_str());
  if (args != nullptr) std::fprintf(stderr, "--- args ---\n%s\n", args->dump().c_str());
  std::exit(2);
}

}  // namespace

nlohmann::json must_run(WebKitWebView* view, const std::string& body, int timeout_ms,
                        LoopStats* stats) {
  return value_or_exit(run_script(view, body, timeout_ms, stats), body, nullptr);
}

nlohmann::json must_run_with(WebKitWebView* view, const std::string& body,
                             const nlohmann::json& args, int timeout_ms, LoopStats* stats) {
  return value_or_exit(run_script_with_args(view, body, args, timeout_ms, stats), body, &args);
}

bool wait_for_first_frame(WebKitWebView* view, int timeout_ms) {
  const auto start = Clock::now();
  bool finished = false;
  // A load that finished before this connection goes unnoticed, and the wait below then runs out.
  const gulong handler = g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
      }),
      &finished);
  const bool loaded = wait_until([&] { return finished; }, timeout_ms);
  // Disconnected before either return, because the handler writes to the local `finished`.
  g_signal_handler_disconnect(view, handler);
  if (!loaded) return false;
  // Load and frame share one budget: a load of 12000 ms out of 30000 leaves 18000 for the script.
  // With nothing left, it still gets 1 ms.
  const int left = timeout_ms - static_cast<int>(ms_since(start));
  // The second frame callback runs after the first frame with the loaded page was drawn.
  const ScriptResult r =
      run_script(view,
                 "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
                 "return document.readyState;",
                 left > 0 ? left : 1);
  return r.ok && r.value == "complete";
}

}  // namespace mirvo::bench
