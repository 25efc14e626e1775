/*
 * Carries a benchmark from its command line to a loaded page in the real window.
 * prepare_bench_process comes first, then run_mode picks the mode, which opens a window and loads
 * pages into it. Helpers that cannot go on call fail(), which exits with status 2, so their
 * callers need no error handling. The program name is the one piece of shared state, and both
 * fail() and the usage line read it.
 */
#include "bench_window.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app.h"
#include "real_window.h"
#include "web_features.h"

namespace mirvo::bench {
namespace {

// The program's own name for its messages: the process's name becomes the application's
// identifier once it is prepared, so it is taken from the command line before that.
std::string& program_name() {
  // This default stays in use when the command line carries no program name.
  static std::string name = "mirvo bench";
  return name;
}

void apply_bench_settings(WebKitWebView* view) {
  // Only the variable's presence counts, so an empty value or "0" switches the feature on as well.
  if (std::getenv("MIRVO_BENCH_ASYNC_DECODING") == nullptr) return;
  set_web_feature(webkit_web_view_get_settings(view), kLargeImageAsyncDecoding, true);
}

}  // namespace

// --- The process ----------------------------------------------------------------------------

void prepare_bench_process(int* argc, char*** argv) {
  if (*argc > 0 && (*argv)[0] != nullptr) {
    g_autofree gchar* base = g_path_get_basename((*argv)[0]);
    program_name() = base;
  }
  if (!prepare_process(argc, argv)) fail("cannot open the display; run under xvfb-run");
}

void fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_name().c_str(), what.c_str());
  std::exit(2);
}

int run_mode(int argc, char** argv, const std::vector<BenchMode>& modes) {
  // The std::min keeps the range valid when argc is 0, where argv + 1 would lie past argv + argc.
  const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  for (const BenchMode& mode : modes) {
    // The empty test must come first, since size() - 1 would wrap around on an empty list. Surplus
    // arguments are passed on to the mode.
    if (words.empty() || words.front() != mode.name || words.size() - 1 < mode.needed) continue;
    try {
      return mode.run(std::vector<std::string>(words.begin() + 1, words.end()));
    } catch (const std::exception& e) {
      fail(e.what());
    }
  }
  std::string usage;
  for (const BenchMode& mode : modes) {
    usage += (usage.empty() ? "" : " | ") + mode.name;
    if (!mode.arguments.empty()) usage += " " + mode.arguments;
  }
  std::fprintf(stderr, "usage: %s %s\n", program_name().c_str(), usage.c_str());
  return 2;
}

// --- Options from the environment -----------------------------------------------------------

int env_int(const char* name, int fallback) {
  const char* value = std::getenv(name);
  // A set value without a leading number gives 0 rather than the fallback.
  return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

std::vector<std::string> env_list(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  // Empty items are kept, so "8,,16" gives three. The strings are copied before the split array is
  // freed on return.
  g_auto(GStrv) parts = g_strsplit(value != nullptr && *value != '\0' ? value : fallback, ",", -1);
  return std::vector<std::string>(parts, parts + g_strv_length(parts));
}

// --- The window -----------------------------------------------------------------------------

std::unique_ptr<MainWindow> create_window(const HostConfig& config) {
  auto created = test_support::create_real_window({config, {}});
  if (!created.ok()) fail("cannot open the window: " + created.error().describe());
  return std::move(created.value());
}

std::unique_ptr<MainWindow> open_window(const HostConfig& config) {
  // Generous: on a loaded machine start-up alone takes tens of seconds.
  auto opened = test_support::open_real_window({config, apply_bench_settings}, 120000);
  if (!opened.ok()) fail("cannot open the window: " + opened.error().describe());
  return std::move(opened.value());
}

void load_page(WebKitWebView* view) {
  webkit_web_view_load_uri(view, std::string(kResourceOrigin).c_str());
  if (!test_support::wait_for_page_ready(view, 60000)) fail("the page did not load");
}

void load_page_html(WebKitWebView* view, const char* html) {
  // The trailing slash makes this a base address, against which a relative "assets/x.webp"
  // resolves.
  webkit_web_view_load_html(view, html, (std::string(kResourceOrigin) + "/").c_str());
  if (!wait_for_first_frame(view)) fail("the bare page did not load");
}

// --- Test data -----------------------------------------------------------------------------

std::string base64_like(size_t size, int seed) {
  std::string text(size, 'A');
  for (size_t i = 0; i < size; ++i) {
    // The step 7919 is 47 modulo 64 and odd, so 64 characters in a row use the whole alphabet
    // once. Seed 0 starts at indices 0, 47, 30 ("Ave"), seed 1 at 31 ("f"). Seeds 64 apart give
    // the same text.
    text[i] = kBase64Alphabet[(i * 7919 + static_cast<size_t>(seed) * 31) % 64];
  }
  return text;
}

// --- Script in the page ---------------------------------------------------------------------

void wait_for_host(WebKitWebView* view, int timeout_ms, LoopStats* stats) {
  // The rejection is swallowed because must_run would otherwise end the process on it.
  must_run(view, "await __HOST__.invoke('bench_sync').catch(() => {}); return 0;", timeout_ms,
           stats);
}

void leave_empty_class(WebKitWebView* view) {
  must_run(view, "clearStudents(); return 0;");
  wait_for_host(view);
}

}  // namespace mirvo::bench
