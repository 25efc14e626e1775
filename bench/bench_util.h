// Small helpers shared by the in-process benchmarks: driving the main loop and running
// script in a web view.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "script_call.h"

namespace mirvo::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What the UI thread did while a wait ran: the longest single main-loop dispatch, which is
// the longest time the thread could not react to anything.
// The thread CPU time of the same dispatches does not grow when other programs take the
// cores, so it is what the blocking would be on a quiet machine.
struct LoopStats {
  double longest_dispatch_ms = 0;
  double longest_dispatch_cpu_ms = 0;
  int dispatches = 0;
};

// Iterates the default main loop until `done` holds or `timeout_ms` passes. Returns `done`.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000,
                LoopStats* stats = nullptr);

// Iterates the main loop for `ms` milliseconds.
void spin(int ms);

using test_support::ScriptResult;

// Runs `body` as the body of an async function in the page and waits for its promise.
ScriptResult run_script(WebKitWebView* view, const std::string& body, int timeout_ms = 30000,
                        LoopStats* stats = nullptr);

// Like run_script, but aborts the process with a message when the script fails.
nlohmann::json must_run(WebKitWebView* view, const std::string& body, int timeout_ms = 30000,
                        LoopStats* stats = nullptr);

// Waits until the load that was started last has finished and the page has drawn a frame
// since. Call it before the main loop runs again after starting the load.
bool wait_for_first_frame(WebKitWebView* view, int timeout_ms = 30000);

// --- Processes ---------------------------------------------------------------------------------

// The web processes started by this process (found by walking up the parents: a web process
// may sit below a sandbox launcher), as /proc directory names.
std::vector<std::string> web_processes();

// CPU time (user + system) used so far by the process `pid` ("self" for this one), in ms.
double cpu_ms(const std::string& pid);

// CPU time of all the web processes of this process together, in ms.
double web_cpu_ms();

}  // namespace mirvo::bench
