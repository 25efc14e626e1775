#include "bench_util.h"

#include <jsc/jsc.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

namespace mirvo::bench {

namespace {

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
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
    if (!dispatched) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void spin(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  wait_until([&] { return Clock::now() > deadline; }, ms + 1000);
}

ScriptResult run_script(WebKitWebView* view, const std::string& body, int timeout_ms,
                        LoopStats* stats) {
  return test_support::run_script_with(view, body, [&](const std::function<bool()>& done) {
    return wait_until(done, timeout_ms, stats);
  });
}

nlohmann::json must_run(WebKitWebView* view, const std::string& body, int timeout_ms,
                        LoopStats* stats) {
  ScriptResult r = run_script(view, body, timeout_ms, stats);
  if (!r.ok) {
    std::fprintf(stderr, "script failed: %s\n--- script ---\n%s\n", r.error.c_str(), body.c_str());
    std::exit(2);
  }
  return r.value;
}

bool wait_for_first_frame(WebKitWebView* view, int timeout_ms) {
  const auto start = Clock::now();
  bool finished = false;
  const gulong handler = g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
      }),
      &finished);
  const bool loaded = wait_until([&] { return finished; }, timeout_ms);
  g_signal_handler_disconnect(view, handler);
  if (!loaded) return false;
  const int left = timeout_ms - static_cast<int>(ms_since(start));
  // The second frame callback runs after the first frame with the loaded page was drawn.
  const ScriptResult r =
      run_script(view,
                 "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
                 "return document.readyState;",
                 left > 0 ? left : 1);
  return r.ok && r.value == "complete";
}

// --- Processes ---------------------------------------------------------------------------------

std::vector<std::string> web_processes() {
  std::vector<std::string> found;
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  if (proc == nullptr) return found;
  const long self = getpid();
  while (const char* entry = g_dir_read_name(proc)) {
    if (!g_ascii_isdigit(entry[0])) continue;
    std::string pid = entry;
    std::string name;
    bool mine = false;
    for (int depth = 0; depth < 8 && !mine; ++depth) {
      gchar* stat = nullptr;
      if (!g_file_get_contents(("/proc/" + pid + "/stat").c_str(), &stat, nullptr, nullptr)) break;
      const std::string text(stat);
      g_free(stat);
      const size_t open = text.find('('), close = text.rfind(')');
      if (open == std::string::npos || close == std::string::npos) break;
      if (depth == 0) name = text.substr(open + 1, close - open - 1);
      const long parent = std::atol(text.c_str() + close + 4);
      if (parent == self) mine = true;
      if (parent <= 1) break;
      pid = std::to_string(parent);
    }
    if (mine && name.rfind("WebKitWebProces", 0) == 0) found.emplace_back(entry);
  }
  g_dir_close(proc);
  return found;
}

double cpu_ms(const std::string& pid) {
  gchar* stat = nullptr;
  if (!g_file_get_contents(("/proc/" + pid + "/stat").c_str(), &stat, nullptr, nullptr)) return 0;
  const std::string text(stat);
  g_free(stat);
  // Fields after the name: state is field 3, utime field 14 and stime field 15.
  std::vector<std::string> fields;
  const size_t close = text.rfind(')');
  gchar** parts = g_strsplit(text.c_str() + close + 2, " ", -1);
  for (gchar** p = parts; *p != nullptr; ++p) fields.emplace_back(*p);
  g_strfreev(parts);
  if (fields.size() < 13) return 0;
  return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) * 1000.0 /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

double web_cpu_ms() {
  double total = 0;
  for (const std::string& pid : web_processes()) total += cpu_ms(pid);
  return total;
}

}  // namespace mirvo::bench
