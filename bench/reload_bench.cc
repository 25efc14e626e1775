// What it costs to bring the page back after its web process was killed: from SIGKILL to the
// roster drawn on the screen by a new document, against an ordinary reload of the same page
// in the same window (load → roster drawn), measured alternately in fresh windows.
//
//   mirvo_bench_reload     prints one JSON object on standard output
//
// MIRVO_BENCH_RELOAD_REPS sets the number of windows (default 5). Every window is killed
// once only: the host gives up after three ends within a minute. XDG_DATA_HOME should point
// at a scratch directory.
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "host_config.h"
#include "main_window.h"
#include "page_painting.h"

using mirvo::bench::Clock;
using mirvo::bench::ms_since;
using mirvo::bench::must_run;
using nlohmann::json;

namespace {

constexpr int kStudents = 16;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "mirvo_bench_reload: %s\n", what.c_str());
  std::exit(2);
}

// Polls until a document other than the marked one shows the whole roster, then waits for
// the frame that draws it. Returns false after 120 s.
bool wait_roster_drawn(WebKitWebView* view) {
  const std::string probe =
      "if (window.__oldDocument || typeof state !== 'object') return false;"
      "if (document.querySelectorAll('#students .student').length !== " +
      std::to_string(kStudents) +
      ") return false;"
      "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
      "return true;";
  const auto start = Clock::now();
  while (ms_since(start) < 120000) {
    const mirvo::bench::ScriptResult r = mirvo::bench::run_script(view, probe, 2000);
    if (r.ok && r.value == true) return true;
    mirvo::bench::spin(10);
  }
  return false;
}

void mark_document(WebKitWebView* view) {
  must_run(view, "window.__oldDocument = true; return 0;");
}

}  // namespace

int main() {
  if (!gtk_init_check(nullptr, nullptr)) fail("cannot open the display; run under xvfb-run");
  mirvo::paint_on_cpu_when_gl_is_software(gdk_display_get_default());
  const char* asked = std::getenv("MIRVO_BENCH_RELOAD_REPS");
  const int reps = asked != nullptr && *asked != '\0' ? std::atoi(asked) : 5;
  json out = {{"reload_ms", json::array()}, {"kill_ms", json::array()}};
  for (int rep = 0; rep < reps; ++rep) {
    auto created = mirvo::MainWindow::create(nullptr, mirvo::host_config());
    if (!created.ok()) fail("cannot open the window: " + created.error().describe());
    std::unique_ptr<mirvo::MainWindow> window = std::move(created.value());
    WebKitWebView* view = window->view();
    // The first start may be slow on a busy machine; it is not what is measured here.
    if (!mirvo::bench::wait_until(
            [&] {
              const auto r = mirvo::bench::run_script(
                  view, "return typeof state === 'object' && document.readyState === 'complete';",
                  2000);
              return r.ok && r.value == true;
            },
            120000)) {
      fail("the page did not load");
    }
    if (rep == 0) {
      // The class, typed in through the page's handlers; later windows find it in storage.
      must_run(view,
               "el('studentName').focus(); for (let i = 1; i <= " + std::to_string(kStudents) +
                   "; i++) {"
                   "  el('studentName').value = 'Öğrenci ' + i;"
                   "  el('studentName').dispatchEvent(new KeyboardEvent('keydown', "
                   "{key: 'Enter', bubbles: true}));"
                   "} return 0;");
    }
    if (!wait_roster_drawn(view)) fail("the roster is not shown");
    mirvo::bench::spin(500);

    // Baseline: an ordinary load of the page in the same window.
    mark_document(view);
    auto start = Clock::now();
    const std::string origin(mirvo::kResourceOrigin);
    webkit_web_view_load_uri(view, origin.c_str());
    if (!wait_roster_drawn(view)) fail("the reloaded page does not show the roster");
    out["reload_ms"].push_back(ms_since(start));
    mirvo::bench::spin(500);

    // The web process killed: the host loads the page again in a new one.
    const pid_t web = mirvo::test_support::youngest_web_process(getpid());
    if (web == 0) fail("no web process found");
    mark_document(view);
    start = Clock::now();
    kill(web, SIGKILL);
    if (!wait_roster_drawn(view)) fail("the page does not come back after the kill");
    out["kill_ms"].push_back(ms_since(start));
    window.reset();
    mirvo::bench::spin(300);
  }
  std::printf("%s\n", out.dump().c_str());
  std::fflush(stdout);
  _exit(0);
}
