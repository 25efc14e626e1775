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
#include <exception>
#include <memory>
#include <string>

#include "base/host_config.h"
#include "bench_window.h"
#include "main_window.h"

using mirvo::bench::Clock;
using mirvo::bench::fail;
using mirvo::bench::ms_since;
using mirvo::bench::must_run;
using nlohmann::json;

namespace {

constexpr int kStudents = 16;

// True once a document other than the marked one shows the whole roster of `args.students`
// rows and the frame that draws them has come.
constexpr const char* kRosterDrawn = R"JS(
  if (window.__oldDocument || typeof state !== 'object') return false;
  if (document.querySelectorAll('#students .student').length !== args.students) return false;
  await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
  return true;
)JS";

// The class of `args.students`, typed in through the page's handlers: a name in the field
// and Enter, for each student.
constexpr const char* kTypeClass = R"JS(
  el('studentName').focus();
  for (let i = 1; i <= args.students; i++) {
    el('studentName').value = 'Öğrenci ' + i;
    el('studentName').dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));
  }
  return 0;
)JS";

// Polls until a document other than the marked one shows the whole roster, then waits for
// the frame that draws it. Returns false after 120 s.
bool wait_roster_drawn(WebKitWebView* view) {
  const json args = {{"students", kStudents}};
  const auto start = Clock::now();
  while (ms_since(start) < 120000) {
    const mirvo::bench::ScriptResult r =
        mirvo::bench::run_script_with_args(view, kRosterDrawn, args, 2000);
    if (r.ok && r.value == true) return true;
    mirvo::bench::spin(10);
  }
  return false;
}

void mark_document(WebKitWebView* view) {
  must_run(view, "window.__oldDocument = true; return 0;");
}

// Windows one after the other, each reloaded once and killed once.
void run_reload() {
  const int reps = mirvo::bench::env_int("MIRVO_BENCH_RELOAD_REPS", 5);
  json out = {{"reload_ms", json::array()}, {"kill_ms", json::array()}};
  for (int rep = 0; rep < reps; ++rep) {
    std::unique_ptr<mirvo::MainWindow> window = mirvo::bench::create_window();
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
      mirvo::bench::must_run_with(view, kTypeClass, {{"students", kStudents}});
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
}

}  // namespace

int main(int argc, char** argv) {
  mirvo::bench::prepare_bench_process(&argc, &argv);
  try {
    run_reload();
  } catch (const std::exception& e) {
    fail(e.what());
  }
  std::fflush(stdout);
  // Teardown is not part of what is measured, so the process leaves at once.
  _exit(0);
}
