// The class shelf from the real main window, run in-process on the real page.
//
//   mirvo_bench_shelf list CLASSES STUDENTS   list_classes from the page, with CLASSES class
//                                             files of STUDENTS students with photos each on
//                                             the shelf, vs the same files read and parsed in
//                                             a plain loop here
//   mirvo_bench_shelf panel CLASSES STUDENTS  "📚 Sınıflarım" opened and a class switched to,
//                                             with CLASSES classes of STUDENTS students with
//                                             photos on the shelf: time and longest frame gap,
//                                             vs the longest frame gap of the idle page
//
// Prints one JSON object on standard output. XDG_DATA_HOME should point at a scratch
// directory: the shelf is made there and removed again.
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/host_config.h"
#include "bench_window.h"
#include "main_window.h"
#include "storage/class_shelf.h"
#include "storage/data_dir.h"
#include "storage/file_io.h"

using mirvo::bench::Clock;
using mirvo::bench::fail;
using mirvo::bench::LoopStats;
using mirvo::bench::ms_since;
using mirvo::bench::must_run;
using mirvo::bench::must_run_with;
using nlohmann::json;

namespace {

// A photo as the page keeps one: a JPEG data URL of about 40 000 characters, more than the
// page's 256-pixel photos take.
std::string photo(int seed) {
  return "data:image/jpeg;base64," + mirvo::bench::base64_like(40000, seed);
}

// A class file as the export writes it.
std::string class_text(int number, int students) {
  json file = {{"app", "Mirvo"},
               {"version", 1},
               {"exportedAt", "2026-12-17T09:00:00.000Z"},
               {"className", "Sınıf " + std::to_string(number)},
               {"students", json::array()}};
  for (int i = 0; i < students; ++i) {
    file["students"].push_back({{"id", "s" + std::to_string(number) + "_" + std::to_string(i)},
                                {"name", "Öğrenci " + std::to_string(i + 1)},
                                {"photo", photo(number * 100 + i)},
                                {"balloon", "balon" + std::to_string(1 + i % 16) + ".webp"}});
  }
  return file.dump(2);
}

// The plainest way to the same answer: every file read whole and parsed, one after another,
// on this thread.
double plain_list_ms(const std::string& folder, int classes) {
  const auto start = Clock::now();
  size_t seen = 0;
  for (int c = 0; c < classes; ++c) {
    mirvo::Result<std::string> text =
        mirvo::read_whole_file(folder + "/k" + std::to_string(c) + ".sinif");
    if (!text.ok()) fail("cannot read the shelf: " + text.error().describe());
    seen += json::parse(text.value())["students"].size();
  }
  if (seen == 0) fail("the shelf is empty");
  return ms_since(start);
}

constexpr const char* kTimeList = R"JS(
  const t0 = performance.now();
  const list = await __HOST__.invoke('list_classes');
  return {ms: performance.now() - t0, count: list.length};
)JS";

// Runs `args.step` ('open', 'switch' or 'idle') after kWatchFrames; answers its time and the
// longest gap between frame callbacks meanwhile. The idle step waits as long as the last step
// took, so the baseline covers as many frames.
constexpr const char* kTimeStep = R"JS(
  const t0 = performance.now();
  if (args.step === 'open') {
    await openClassesPanel();
    if (document.querySelectorAll('#classesList .classItem').length < args.classes) {
      throw new Error('the panel lists ' + document.querySelectorAll('#classesList .classItem').length + ' classes: ' + el('classesNote').textContent);
    }
  } else if (args.step === 'switch') {
    const before = state.className;
    const other = Array.from(document.querySelectorAll('#classesList .classItem:not(.current)'))[0];
    other.click();
    await classes.queue;
    if (state.className === before) throw new Error('the switch did not happen');
  } else {
    await new Promise((r) => setTimeout(r, args.idleMs));
  }
  const ms = performance.now() - t0;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  watching = false;
  return {ms, longestGapMs: longest};
)JS";

// The shelf that the benchmark's window keeps its classes on: the one in its data folder.
mirvo::ClassShelf shelf_of_this_run() {
  mirvo::Result<std::optional<mirvo::DataDir>> dir =
      mirvo::prepare_app_data_dir(mirvo::host_config().app_id);
  if (!dir.ok() || !dir.value()) fail("no data directory");
  return mirvo::ClassShelf(dir.value());
}

// The shelf of one run: CLASSES classes of STUDENTS students with photos, written as k0, k1,
// ... from the mode's two arguments, and emptied again when the run is over.
struct FullShelf {
  explicit FullShelf(const std::vector<std::string>& args)
      : classes(std::stoi(args.at(0))),
        students(std::stoi(args.at(1))),
        shelf(shelf_of_this_run()),
        folder(shelf.folder().value()) {
    for (int c = 0; c < classes; ++c) {
      const std::string text = class_text(c, students);
      bytes += text.size();
      if (!shelf.write("k" + std::to_string(c), text).ok()) fail("cannot write the shelf");
    }
  }
  FullShelf(const FullShelf&) = delete;
  FullShelf& operator=(const FullShelf&) = delete;
  ~FullShelf() {
    g_autoptr(GDir) dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (dir == nullptr) return;
    while (const char* name = g_dir_read_name(dir)) (void)g_remove((folder + "/" + name).c_str());
  }

  json described() const {
    return {{"classes", classes}, {"students", students}, {"bytes", bytes}};
  }

  int classes;
  int students;
  mirvo::ClassShelf shelf;
  std::string folder;
  size_t bytes = 0;
};

int panel(const std::vector<std::string>& args) {
  const FullShelf shelf(args);
  const int reps = mirvo::bench::env_int("MIRVO_BENCH_SHELF_REPS", 5);
  auto window = mirvo::bench::open_window();
  WebKitWebView* view = window->view();
  json out = shelf.described();
  for (const char* step : {"open", "switch", "idle"}) {
    out[step] = {{"ms", json::array()}, {"longest_gap_ms", json::array()}};
  }
  for (int r = 0; r < reps; ++r) {
    double last_ms = 0;
    for (const char* step : {"open", "switch", "idle"}) {
      const json timed =
          must_run_with(view, std::string(mirvo::bench::kWatchFrames) + kTimeStep,
                        {{"step", step}, {"classes", shelf.classes}, {"idleMs", last_ms}}, 120000);
      last_ms = std::max(last_ms, timed["ms"].get<double>());
      out[step]["ms"].push_back(timed["ms"]);
      out[step]["longest_gap_ms"].push_back(timed["longestGapMs"]);
    }
  }
  mirvo::bench::leave_empty_class(view);
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

int list(const std::vector<std::string>& args) {
  const FullShelf shelf(args);
  const int reps = mirvo::bench::env_int("MIRVO_BENCH_SHELF_REPS", 9);
  auto window = mirvo::bench::open_window();
  WebKitWebView* view = window->view();
  json page_ms = json::array(), ui_ms = json::array(), plain_ms = json::array();
  for (int r = 0; r < reps; ++r) {
    LoopStats stats;
    const json timed = must_run(view, kTimeList, 60000, &stats);
    if (timed["count"] != shelf.classes) fail("list_classes did not list every class");
    page_ms.push_back(timed["ms"]);
    ui_ms.push_back(stats.longest_dispatch_ms);
    plain_ms.push_back(plain_list_ms(shelf.folder, shelf.classes));
  }
  json out = shelf.described();
  out["page_ms"] = page_ms;
  out["ui_longest_dispatch_ms"] = ui_ms;
  out["plain_ms"] = plain_ms;
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  mirvo::bench::prepare_bench_process(&argc, &argv);
  return mirvo::bench::run_mode(
      argc, argv, {{"list", "CLASSES STUDENTS", 2, list}, {"panel", "CLASSES STUDENTS", 2, panel}});
}
