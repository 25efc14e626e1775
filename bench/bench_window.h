// What the benchmarks of the real main window share: the process made Mirvo's as the program
// makes it, their options from the environment, the window opened with the benchmarks' own
// settings, the page loaded afresh, and a failure that ends the run with a message.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/host_config.h"
#include "bench_util.h"
#include "main_window.h"

namespace mirvo::bench {

// --- The process ----------------------------------------------------------------------------

// Prepares the process as the program does (mirvo::prepare_process) and remembers the
// program's own name for its messages; fails when no display can be opened.
void prepare_bench_process(int* argc, char*** argv);

// Ends the run with `what` on standard error and exit status 2.
[[noreturn]] void fail(const std::string& what);

// One mode of a bench program: its name, the arguments it takes after the name (for the
// usage line), how many it needs at least, and what it runs with them.
struct BenchMode {
  std::string name;
  std::string arguments;
  std::size_t needed = 0;
  std::function<int(const std::vector<std::string>& args)> run;
};

// Runs the mode that argv[1] names with the arguments after it and answers its exit status.
// An exception from the mode ends the run as fail() does; an unknown mode, or one with too
// few arguments, prints the usage line and answers 2.
int run_mode(int argc, char** argv, const std::vector<BenchMode>& modes);

// --- Options from the environment -----------------------------------------------------------

// The number in the environment variable `name`, or `fallback` when it is unset or empty.
int env_int(const char* name, int fallback);

// The comma-separated items of the environment variable `name`, or of `fallback` when it is
// unset or empty.
std::vector<std::string> env_list(const char* name, const char* fallback);

// --- The window -----------------------------------------------------------------------------

// Creates the real main window as the program does, without waiting for its page.
std::unique_ptr<MainWindow> create_window(const HostConfig& config = host_config());

// Creates the window with the benchmarks' settings and waits until its page is ready. With
// MIRVO_BENCH_ASYNC_DECODING set, WebKit's background decoding of large pictures is switched back
// on, to compare with the window's own setting in the same run.
std::unique_ptr<MainWindow> open_window(const HostConfig& config = host_config());

// Loads the page afresh in `view` and waits until it is ready.
void load_page(WebKitWebView* view);

// Loads `html` as a page of the page's origin, so that it reaches the same pictures, and
// waits for its first frame.
void load_page_html(WebKitWebView* view, const char* html);

// --- Test data -----------------------------------------------------------------------------

// The characters of base64, in which the photos of a class are kept.
inline constexpr const char* kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// `size` base64 characters, as a photo's data is, spread over the alphabet; `seed` shifts
// where they start, so that texts made with different seeds differ. Seed 0 is the sequence
// a page script can make with (i * 7919) % 64.
std::string base64_like(size_t size, int seed = 0);

// --- Script in the page ---------------------------------------------------------------------

// Put in front of a script that times a step while watching the frames: every frame callback
// from two frames before the step on is watched until the script sets `watching` to false, and
// `longest` holds the longest gap between two of them (ms).
inline constexpr const char* kWatchFrames = R"JS(
  let longest = 0, prev = null, watching = true;
  const watch = (t) => {
    if (prev !== null) longest = Math.max(longest, t - prev);
    prev = t;
    if (watching) requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
)JS";

// Waits until the host has answered every command the page sent before: commands run one at
// a time in order, so the answer to one more (unknown) command comes after all of them.
// With `stats`, the main loop's dispatches meanwhile are measured into it.
void wait_for_host(WebKitWebView* view, int timeout_ms = 30000, LoopStats* stats = nullptr);

// Empties the class through the page's own clearing and waits until the host has stored it,
// so that the next run starts small.
void leave_empty_class(WebKitWebView* view);

}  // namespace mirvo::bench
