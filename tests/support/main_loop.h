// Driving the default main loop from a test or a benchmark: waiting for a condition while
// the window keeps answering, and running script in a web view. The integration tests and
// the in-process benchmarks share it.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace mirvo::test_support {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What the UI thread did while a wait ran: the longest single main-loop dispatch, which is
// the longest time the thread could not react to anything. The thread CPU time of the same
// dispatches does not grow when other programs take the cores, so it is what the blocking
// would be on a quiet machine.
struct LoopStats {
  double longest_dispatch_ms = 0;
  double longest_dispatch_cpu_ms = 0;
  int dispatches = 0;
};

// Iterates the default main loop until `done` holds or `timeout_ms` passes, and returns
// `done`. With `stats`, every dispatch is measured into it.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000,
                LoopStats* stats = nullptr);

// Iterates the main loop for `ms` milliseconds.
void spin(int ms);

// The outcome of a script: its value as JSON, or the text of what it threw.
struct ScriptResult {
  bool ok = false;
  nlohmann::json value;
  std::string error;
};

// Runs `body` as the body of an async function in the page and waits for its promise while
// the main loop runs.
ScriptResult run_script(WebKitWebView* view, const std::string& body, int timeout_ms = 10000,
                        LoopStats* stats = nullptr);

// `body` in a block of its own with `args` bound to the name `args` in front of it. The text
// of a script stays fixed and its values come in as JSON; the block keeps the name from
// reaching the page's globals where the script runs at the page's top level (a script placed
// into the page, or one evaluated without a function around it).
std::string with_args(const std::string& body, const nlohmann::json& args);

// Like run_script, with `args` bound for `body` as with_args binds it.
ScriptResult run_script_with_args(WebKitWebView* view, const std::string& body,
                                  const nlohmann::json& args, int timeout_ms = 10000,
                                  LoopStats* stats = nullptr);

}  // namespace mirvo::test_support
