// The host's question to the page ("do you still answer?"), measured from both sides:
//
//   mirvo_bench_watch idle SECONDS on|off
//       The setup panel left alone for SECONDS with the question on or off: CPU time of this
//       (the UI) process and of the web process over that time. The two runs make the cost.
//   mirvo_bench_watch busy STUDENTS PHOTO_CHARS
//       The longest wait for an answer while the page does the largest work a teacher can
//       give it in one piece: importing a class file of STUDENTS students with photos of
//       PHOTO_CHARS characters, then "▶ Başlat" laying out every balloon with its picture.
//       The host must wait well beyond this before it calls the page hung.
//
// Each prints one JSON object on standard output. XDG_DATA_HOME should point at a scratch
// directory.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
using mirvo::bench::must_run_with;
using nlohmann::json;

namespace {

std::unique_ptr<mirvo::MainWindow> open_window(bool watch) {
  mirvo::HostConfig config = mirvo::host_config();
  config.watch_page_answers = watch;
  return mirvo::bench::open_window(config);
}

int run_idle(int seconds, bool watch) {
  auto window = open_window(watch);
  // Start-up work settles first.
  mirvo::bench::spin(3000);
  const double ui_before = mirvo::test_support::cpu_ms(getpid());
  const double web_before = mirvo::test_support::web_cpu_ms(getpid());
  // The main loop sleeps between events here, as in the program; spinning it would cost
  // more than what is measured.
  g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add_seconds(
      static_cast<guint>(seconds),
      [](gpointer l) {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  const double ui = mirvo::test_support::cpu_ms(getpid()) - ui_before;
  const double web = mirvo::test_support::web_cpu_ms(getpid()) - web_before;
  const json out = {{"seconds", seconds},
                    {"watch", watch},
                    {"uiCpuMs", ui},
                    {"webCpuMs", web},
                    {"uiCorePercent", ui / (seconds * 10.0)},
                    {"webCorePercent", web / (seconds * 10.0)}};
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

// Asks the page the host's question every 20 ms while `work` runs in the page, and returns the
// longest time an answer took.
struct Asker {
  WebKitWebView* view;
  double longest_ms = 0;
  int outstanding = 0;

  static void on_answer(GObject* view, GAsyncResult* result, gpointer data) {
    auto* ask = static_cast<std::pair<Asker*, Clock::time_point>*>(data);
    g_autoptr(JSCValue) value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    ask->first->longest_ms = std::max(ask->first->longest_ms, ms_since(ask->second));
    ask->first->outstanding--;
    delete ask;
  }

  void ask() {
    outstanding++;
    auto* data = new std::pair<Asker*, Clock::time_point>(this, Clock::now());
    webkit_web_view_evaluate_javascript(view, "0", -1, nullptr, nullptr, nullptr, on_answer, data);
  }
};

// A class file of `args.students` students, each with a photo of `args.photoChars`
// characters, kept in window.__classText; the page's messages after an import are silenced.
constexpr const char* kMakeClassFile = R"JS(
  const photo = 'data:image/jpeg;base64,' + 'A'.repeat(args.photoChars);
  window.__classText = JSON.stringify({app: 'Mirvo', version: 1, className: '9-Z',
    students: Array.from({length: args.students}, (_, i) => ({id: 'b' + i, name: 'Öğrenci ' + (i + 1), photo,
      balloon: balloonNames[i % balloonNames.length]}))});
  window.alert = () => {};
  return window.__classText.length;
)JS";

// Queues the page's own work named `args.work`, the import of the class file or the start
// of the activity, and marks it done once the frame after it has come. An import may first
// put the class it replaces on the shelf, so it is done once its promise has settled.
constexpr const char* kQueueWork = R"JS(
  const works = { import: () => importClassText(window.__classText), start: () => start() };
  const work = works[args.work];
  setTimeout(async () => {
    await work();
    void document.body.offsetHeight;
    requestAnimationFrame(() => requestAnimationFrame(() => { window.__workDone = true; }));
  }, 0);
  window.__workDone = false;
)JS";

int run_busy(int students, int photo_chars) {
  auto window = open_window(false);
  WebKitWebView* view = window->view();
  // The class file is made in the page, so that only the import itself is timed.
  must_run_with(view, kMakeClassFile, {{"students", students}, {"photoChars", photo_chars}},
                120000);
  json out = {{"students", students}, {"photoChars", photo_chars}};
  for (const char* work : {"import", "start"}) {
    Asker asker{view};
    mirvo::bench::spin(500);
    const auto started = Clock::now();
    // The work is queued behind the first question, as a teacher's tap would be.
    const std::string body = mirvo::test_support::with_args(kQueueWork, {{"work", work}});
    webkit_web_view_evaluate_javascript(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    // A question goes out every 20 ms whatever is still unanswered, so that one of them is
    // always waiting through the longest stretch.
    bool done = false;
    while (!done && ms_since(started) < 300000) {
      asker.ask();
      mirvo::bench::spin(20);
      if (asker.outstanding == 0) {
        const mirvo::bench::ScriptResult r =
            mirvo::bench::run_script(view, "return window.__workDone === true;", 300000);
        done = r.ok && r.value == true;
      }
    }
    if (!done) fail(std::string(work) + " did not finish");
    mirvo::bench::wait_until([&] { return asker.outstanding == 0; }, 60000);
    out[work] = {{"wallMs", ms_since(started)}, {"longestAnswerMs", asker.longest_ms}};
    if (must_run(view, "return state.students.length;").get<int>() != students) {
      fail(std::string(work) + ": the class did not arrive whole");
    }
  }
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  mirvo::bench::prepare_bench_process(&argc, &argv);
  return mirvo::bench::run_mode(
      argc, argv,
      {{"idle", "SECONDS on|off", 2,
        [](const auto& args) { return run_idle(std::stoi(args[0]), args[1] == "on"); }},
       {"busy", "STUDENTS PHOTO_CHARS", 2,
        [](const auto& args) { return run_busy(std::stoi(args[0]), std::stoi(args[1])); }}});
}
