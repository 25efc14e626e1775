// Start-up of the real main window, run in-process on the real page.
//
//   mirvo_bench_startup startup         opens the window and exits as soon as the page has
//                                       drawn its first frame (timed from outside, exec to
//                                       exit)
//   mirvo_bench_startup startup-steps   the same, with each step's time since exec (JSON)
//   mirvo_bench_startup startup-roster  exits once the state file's roster is drawn
//                                       (MIRVO_BENCH_ROSTER rows), timed from outside
//
// startup-steps prints one JSON object on standard output. XDG_DATA_HOME should point at a
// scratch directory: the window keeps its state file and local storage there.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>

#include "base/host_config.h"
#include "bench_window.h"
#include "main_window.h"
#include "storage/data_dir.h"

using mirvo::bench::fail;
using mirvo::bench::must_run;
using nlohmann::json;

namespace {

// Milliseconds since the epoch, the clock of the page's performance.timeOrigin.
double epoch_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

// --- start-up --------------------------------------------------------------------------------

int run_startup() {
  std::unique_ptr<mirvo::MainWindow> window = mirvo::bench::create_window();
  const bool painted = mirvo::bench::wait_for_first_frame(window->view());
  std::fflush(stdout);
  // Leave at once, as the bare window does: teardown is not part of start-up.
  _exit(painted ? 0 : 3);
}

// --- start-up, step by step -------------------------------------------------------------------

// Placed into the page before its own script: marks the page's steps on the epoch clock and
// reports to the bench's message handler once `args.roster` rows are in the setup panel's
// list and drawn (or, with no roster wanted, once the first frame is drawn).
constexpr const char* kPageMarks = R"JS(
  const marks = {};
  window.__benchMarks = marks;
  const mark = (name) => { if (!(name in marks)) marks[name] = performance.timeOrigin + performance.now(); };
  const report = (name) => window.webkit.messageHandlers.bench.postMessage(name);
  const want = args.roster;
  mark('document_start');
  document.addEventListener('DOMContentLoaded', () => mark('dom_content_loaded'));
  addEventListener('load', () => mark('load_event'));
  requestAnimationFrame(() => {
    mark('first_frame_callback');
    requestAnimationFrame(() => { mark('first_frame_drawn'); if (want === 0) report('frame'); });
  });
  if (want > 0) {
    const seen = new MutationObserver(() => {
      if ('roster_rendered' in marks || document.querySelectorAll('#students .student').length !== want) return;
      mark('roster_rendered');
      seen.disconnect();
      requestAnimationFrame(() => requestAnimationFrame(() => { mark('roster_drawn'); report('roster'); }));
    });
    seen.observe(document, { childList: true, subtree: true });
    // The balloon pictures of the rows show once the page lets them (a class on the body).
    const shown = new MutationObserver(() => {
      if (!document.body || !document.body.classList.contains('balloonsArrived')) return;
      mark('pictures_shown');
      shown.disconnect();
      requestAnimationFrame(() => requestAnimationFrame(() => mark('pictures_drawn')));
    });
    shown.observe(document, { attributes: true, subtree: true, attributeFilter: ['class'] });
  }
)JS";

// The page's own record of its load, on the epoch clock: the navigation and paint entries,
// the sky picture's arrival, the marks above and the rows in the setup panel's list.
constexpr const char* kReadPageSteps = R"JS(
  const nav = performance.getEntriesByType('navigation')[0] || {};
  const at = (t) => (typeof t === 'number' && t > 0 ? performance.timeOrigin + t : null);
  const out = Object.assign({}, window.__benchMarks, {
    navigation_start: performance.timeOrigin, response_start: at(nav.responseStart),
    response_end: at(nav.responseEnd), dom_interactive: at(nav.domInteractive) });
  for (const e of performance.getEntriesByType('paint')) out[e.name.replace(/-/g, '_')] = at(e.startTime);
  for (const e of performance.getEntriesByType('resource')) {
    if (e.name.endsWith('arkaplan.webp')) out.sky_picture_loaded = at(e.responseEnd);
  }
  out.rows = document.querySelectorAll('#students .student').length;
  return out;
)JS";

// Places the page marks into `view` before the page's own script, with a message handler
// for their report.
void add_page_marks(WebKitWebView* view, int roster) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  WebKitUserScript* script = webkit_user_script_new(
      mirvo::test_support::with_args(kPageMarks, {{"roster", roster}}).c_str(),
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
      nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
}

// Opens the window as the executable does and records each step on the way to the first
// frame (and to the state file's roster on screen, with MIRVO_BENCH_ROSTER rows wanted).
// `exit_at_once` leaves as soon as the last step is reached, for timing from outside.
// "gtk_init" is the process prepared as the program prepares it: the toolkit started and
// the choice of where the web process paints made.
int run_startup_steps(double main_ms, double gtk_ms, bool exit_at_once) {
  const int roster = mirvo::bench::env_int("MIRVO_BENCH_ROSTER", 0);
  json host = {{"main", main_ms}, {"gtk_init", gtk_ms}};
  if (!exit_at_once) {
    // The data directory on its own; the window makes it again, finding it there.
    if (!mirvo::prepare_app_data_dir(mirvo::host_config().app_id).ok()) fail("no data directory");
    host["data_dir"] = epoch_ms();
  }
  std::unique_ptr<mirvo::MainWindow> window = mirvo::bench::create_window();
  host["window_created"] = epoch_ms();
  WebKitWebView* view = window->view();
  add_page_marks(view, roster);
  bool done = false;
  g_signal_connect(webkit_web_view_get_user_content_manager(view), "script-message-received::bench",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer data) {
                     *static_cast<bool*>(data) = true;
                   }),
                   &done);
  auto on_load = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    static const char* const kNames[] = {"load_started", "load_redirected", "load_committed",
                                         "load_finished"};
    (*static_cast<json*>(data))[kNames[event]] = epoch_ms();
  };
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &host);
  const bool reached = mirvo::bench::wait_until([&] { return done; }, 60000);
  if (exit_at_once) {
    std::fflush(stdout);
    _exit(reached ? 0 : 3);
  }
  if (!reached) fail("the page did not report");
  host["reported"] = epoch_ms();
  if (roster > 0) {
    // The rows' balloon pictures may follow the rows in a later frame.
    mirvo::bench::wait_until(
        [&] {
          return must_run(view, "return 'pictures_drawn' in window.__benchMarks;").get<bool>();
        },
        30000);
  }
  const json page = must_run(view, kReadPageSteps);
  const double exec = mirvo::test_support::exec_epoch_ms(getpid());
  json steps = json::object();
  for (const json* side : std::initializer_list<const json*>{&host, &page}) {
    for (const auto& [name, value] : side->items()) {
      if (value.is_number()) steps[name] = value.get<double>() - exec;
    }
  }
  steps["rows"] = page.value("rows", 0);
  std::printf("%s\n", json{{"startup_steps", steps}}.dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const double main_ms = epoch_ms();
  mirvo::bench::prepare_bench_process(&argc, &argv);
  const double gtk_ms = epoch_ms();
  return mirvo::bench::run_mode(
      argc, argv,
      {{"startup", "", 0, [](const auto&) { return run_startup(); }},
       {"startup-steps", "", 0,
        [&](const auto&) { return run_startup_steps(main_ms, gtk_ms, false); }},
       {"startup-roster", "", 0,
        [&](const auto&) { return run_startup_steps(main_ms, gtk_ms, true); }}});
}
