// Small helpers shared by the in-process benchmarks, on top of the tests' support layer:
// script that must succeed, with or without its values as JSON, and the first frame of a
// load.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include <nlohmann/json.hpp>

#include "main_loop.h"
#include "processes.h"

namespace mirvo::bench {

using test_support::Clock;
using test_support::LoopStats;
using test_support::ms_since;
using test_support::run_script;
using test_support::run_script_with_args;
using test_support::ScriptResult;
using test_support::spin;
using test_support::wait_until;

// Like run_script, but aborts the process with a message when the script fails.
nlohmann::json must_run(WebKitWebView* view, const std::string& body, int timeout_ms = 30000,
                        LoopStats* stats = nullptr);

// Like must_run, with `args` bound to the name `args` for the script: its text stays fixed
// and every value it needs comes in there.
nlohmann::json must_run_with(WebKitWebView* view, const std::string& body,
                             const nlohmann::json& args, int timeout_ms = 30000,
                             LoopStats* stats = nullptr);

// Waits until the load that was started last has finished and the page has drawn a frame
// since. Call it before the main loop runs again after starting the load.
bool wait_for_first_frame(WebKitWebView* view, int timeout_ms = 30000);

}  // namespace mirvo::bench
