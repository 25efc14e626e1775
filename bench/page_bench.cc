// Benchmarks of the real main window, run in-process on the real page.
//
//   mirvo_bench_page startup    opens the window and exits as soon as the page has drawn its
//                               first frame (timed from outside, exec to exit)
//   mirvo_bench_page startup-steps   the same, with each step's time since exec (JSON)
//   mirvo_bench_page startup-roster  exits once the state file's roster is drawn
//                               (MIRVO_BENCH_ROSTER rows), timed from outside
//   mirvo_bench_page save       save_state of 1 MB and 10 MB from the page vs write + rename
//   mirvo_bench_page keystroke  one keystroke in the class name field, 30 students with photos
//   mirvo_bench_page flight     frame rate, 95th-percentile frame gap and web process CPU
//                               per frame with 8 to 64 balloons in the air, against a bare
//                               page moving plain pictures and an empty frame loop in the same
//                               view; with --software, with hardware acceleration off; the
//                               variant mirvo_dusk flies under a running timer's dusk
//   mirvo_bench_page waiting    "▶ Başlat" to the first frame of the waiting area, 30 and 100
//                               students, against a bare page adding as many pictures
//
// Every mode but startup prints one JSON object on standard output. XDG_DATA_HOME should
// point at a scratch directory: the window keeps its state file and local storage there.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "host_config.h"
#include "main_window.h"
#include "page_painting.h"
#include "web_features.h"

using mirvo::bench::Clock;
using mirvo::bench::LoopStats;
using mirvo::bench::ms_since;
using mirvo::bench::must_run;
using nlohmann::json;

namespace {

int env_int(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

// The comma-separated items of an environment variable, or of `fallback` when it is unset.
std::vector<std::string> env_list(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  g_auto(GStrv) parts = g_strsplit(value != nullptr && *value != '\0' ? value : fallback, ",", -1);
  return std::vector<std::string>(parts, parts + g_strv_length(parts));
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "mirvo_bench_page: %s\n", what.c_str());
  std::exit(2);
}

// With MIRVO_BENCH_ASYNC_DECODING set, WebKit's background decoding of large pictures is
// switched back on, to compare with the window's own setting in the same run.
void apply_bench_settings(WebKitWebView* view) {
  if (std::getenv("MIRVO_BENCH_ASYNC_DECODING") == nullptr) return;
  mirvo::set_web_feature(webkit_web_view_get_settings(view), mirvo::kLargeImageAsyncDecoding, true);
}

std::unique_ptr<mirvo::MainWindow> open_window() {
  auto created = mirvo::MainWindow::create(nullptr, mirvo::host_config());
  if (!created.ok()) fail("cannot open the window: " + created.error().describe());
  std::unique_ptr<mirvo::MainWindow> window = std::move(created.value());
  apply_bench_settings(window->view());
  // Generous: on a loaded machine start-up alone takes tens of seconds.
  if (!mirvo::bench::wait_for_first_frame(window->view(), 120000)) fail("the page did not load");
  must_run(window->view(), "if (typeof state !== 'object') throw new Error('no state'); return 0;");
  return window;
}

// Waits until the host has answered every command sent before: commands run one at a time
// in order, so the answer to one more (unknown) command comes after all of them.
constexpr const char* kHostSync = "await __HOST__.invoke('bench_sync').catch(() => {});";

// --- start-up --------------------------------------------------------------------------------

int run_startup() {
  auto created = mirvo::MainWindow::create(nullptr, mirvo::host_config());
  if (!created.ok()) fail("cannot open the window: " + created.error().describe());
  const bool painted = mirvo::bench::wait_for_first_frame(created.value()->view());
  std::fflush(stdout);
  // Leave at once, as the bare window does: teardown is not part of start-up.
  _exit(painted ? 0 : 3);
}

// --- start-up, step by step -------------------------------------------------------------------

// Milliseconds since the epoch, the clock of the page's performance.timeOrigin.
double epoch_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

// When this process was executed, in epoch milliseconds: its start time from /proc (in clock
// ticks since boot) against the boot-time clock, to a clock tick (10 ms).
double exec_epoch_ms() {
  FILE* f = std::fopen("/proc/self/stat", "r");
  if (f == nullptr) return epoch_ms();
  char buf[2048];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  const char* p = std::strrchr(buf, ')');
  // Field 22 (starttime); the text after ')' begins with field 3.
  for (int field = 2; p != nullptr && field < 22; ++field) p = std::strchr(p + 1, ' ');
  if (p == nullptr) return epoch_ms();
  const double start_s = std::strtod(p + 1, nullptr) / static_cast<double>(sysconf(_SC_CLK_TCK));
  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  const double since_start_ms =
      (static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) / 1e9 - start_s) * 1e3;
  return epoch_ms() - since_start_ms;
}

// Placed into the page before its own script: marks the page's steps on the epoch clock and
// reports to the bench's message handler once `roster` rows are in the setup panel's list
// and drawn (or, with no roster wanted, once the first frame is drawn).
std::string page_marks_script(int roster) {
  return R"JS((function () {
  const marks = {};
  window.__benchMarks = marks;
  const mark = (name) => { if (!(name in marks)) marks[name] = performance.timeOrigin + performance.now(); };
  const report = (name) => window.webkit.messageHandlers.bench.postMessage(name);
  const want = )JS" +
         std::to_string(roster) + R"JS(;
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
})();)JS";
}

// Opens the window as the executable does and records each step on the way to the first
// frame (and to the state file's roster on screen, with MIRVO_BENCH_ROSTER rows wanted).
// `exit_at_once` leaves as soon as the last step is reached, for timing from outside.
int run_startup_steps(double main_ms, double gtk_ms, bool exit_at_once) {
  const int roster = env_int("MIRVO_BENCH_ROSTER", 0);
  json host = {{"main", main_ms}, {"gtk_init", gtk_ms}};
  if (!exit_at_once) {
    // The data directory on its own; the window makes it again, finding it there.
    if (!mirvo::prepare_data_dir(mirvo::host_config()).ok()) fail("no data directory");
    host["data_dir"] = epoch_ms();
  }
  auto created = mirvo::MainWindow::create(nullptr, mirvo::host_config());
  if (!created.ok()) fail("cannot open the window: " + created.error().describe());
  host["window_created"] = epoch_ms();
  WebKitWebView* view = created.value()->view();
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  WebKitUserScript* script = webkit_user_script_new(
      page_marks_script(roster).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  bool done = false;
  g_signal_connect(content, "script-message-received::bench",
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
  const json page = must_run(view, R"(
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
  )");
  const double exec = exec_epoch_ms();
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

// --- save_state ------------------------------------------------------------------------------

// The same text in the page and here: base64-like characters, as the photos in a class are.
constexpr const char* kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string payload(size_t size) {
  std::string text(size, 'A');
  for (size_t i = 0; i < size; ++i) text[i] = kAlphabet[(i * 7919) % 64];
  return text;
}

// The plain way to replace a file: write a temporary file, then rename it over the old one.
double plain_write_rename(const std::string& dir, const std::string& text) {
  const std::string tmp = dir + "/bench-baseline.json.tmp";
  const std::string path = dir + "/bench-baseline.json";
  const auto start = Clock::now();
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot create " + tmp);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) fail("cannot write " + tmp);
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) fail("cannot close " + tmp);
  if (::rename(tmp.c_str(), path.c_str()) != 0) fail("cannot rename " + tmp);
  return ms_since(start);
}

int run_save() {
  auto window = open_window();
  WebKitWebView* view = window->view();
  const std::string dir = *window->data_dir();
  const std::string state_file = dir + "/sinif-durumu.json";
  const int reps = env_int("MIRVO_BENCH_SAVE_REPS", 7);
  must_run(view, kHostSync);
  mirvo::bench::spin(300);

  json out = json::object();
  for (const auto& [label, size] : {std::pair<const char*, size_t>{"1MB", 1u << 20},
                                    std::pair<const char*, size_t>{"10MB", 10u << 20}}) {
    const std::string text = payload(size);
    must_run(
        view,
        "const a = '" + std::string(kAlphabet) + "'; const n = " + std::to_string(size) +
            ";"
            "const parts = new Array(n); for (let i = 0; i < n; i++) parts[i] = a[(i * 7919) % 64];"
            "window.__benchText = parts.join(''); return window.__benchText.length;");
    json page_ms = json::array(), write_ms = json::array(), ui_ms = json::array(),
         gap_ms = json::array();
    for (int rep = 0; rep < reps; ++rep) {
      LoopStats stats;
      const json r = must_run(view, R"(
        const text = window.__benchText;
        let longest = 0, prev = null, watching = true;
        const watch = (t) => {
          if (prev !== null) longest = Math.max(longest, t - prev);
          prev = t;
          if (watching) requestAnimationFrame(watch);
        };
        requestAnimationFrame(watch);
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        const t0 = performance.now();
        await __HOST__.invoke('save_state', { contents: text });
        const t1 = performance.now();
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        watching = false;
        return { ms: t1 - t0, gap: longest };
      )",
                              60000, &stats);
      const std::string written = [&] {
        FILE* f = std::fopen(state_file.c_str(), "rb");
        if (f == nullptr) return std::string();
        std::string s;
        char buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
        return s;
      }();
      if (written != text)
        fail(std::string("the state file does not hold the saved text: ") + label);
      page_ms.push_back(r["ms"]);
      gap_ms.push_back(r["gap"]);
      ui_ms.push_back(stats.longest_dispatch_ms);
      write_ms.push_back(plain_write_rename(dir, text));
    }
    must_run(view, "delete window.__benchText; return 0;");
    out[label] = {{"page_ms", page_ms},
                  {"write_rename_ms", write_ms},
                  {"ui_longest_dispatch_ms", ui_ms},
                  {"page_longest_frame_gap_ms", gap_ms}};
  }
  std::printf("%s\n", json{{"save", out}}.dump().c_str());
  return 0;
}

// --- keystroke -------------------------------------------------------------------------------

// Builds photo-like 4000 x 3000 JPEG data URLs in the page (gradient, shapes and grain, so
// that they compress like photos), and their versions scaled by the page's own shrinkPhoto.
constexpr const char* kMakePhotos = R"(
  function rawPhoto(seed) {
    const c = document.createElement('canvas');
    c.width = 4000;
    c.height = 3000;
    const g = c.getContext('2d');
    let x = seed * 7777 + 1;
    const rnd = () => ((x = (x * 9301 + 49297) % 233280) / 233280);
    const grad = g.createLinearGradient(0, 0, 4000, 3000);
    grad.addColorStop(0, 'hsl(' + (seed * 67 % 360) + ',60%,70%)');
    grad.addColorStop(1, 'hsl(' + ((seed * 67 + 150) % 360) + ',50%,25%)');
    g.fillStyle = grad;
    g.fillRect(0, 0, 4000, 3000);
    for (let i = 0; i < 300; i++) {
      g.fillStyle = 'hsla(' + rnd() * 360 + ',' + (30 + rnd() * 50) + '%,' + (25 + rnd() * 55) + '%,0.55)';
      g.beginPath();
      g.arc(rnd() * 4000, rnd() * 3000, 20 + rnd() * 500, 0, 7);
      g.fill();
    }
    const tile = document.createElement('canvas');
    tile.width = tile.height = 509;
    const tg = tile.getContext('2d');
    const grain = tg.createImageData(509, 509);
    for (let i = 0; i < grain.data.length; i += 4) {
      const v = rnd() * 255;
      grain.data[i] = grain.data[i + 1] = grain.data[i + 2] = v;
      grain.data[i + 3] = 255;
    }
    tg.putImageData(grain, 0, 0);
    g.globalAlpha = 0.07;
    g.fillStyle = g.createPattern(tile, 'repeat');
    g.fillRect(0, 0, 4000, 3000);
    return c.toDataURL('image/jpeg', 0.92);
  }
  window.__raw = [rawPhoto(1), rawPhoto(2)];
  window.__scaled = [];
  for (const r of window.__raw) window.__scaled.push(await shrinkPhoto(r));
  const img = await decodePicture(window.__scaled[0]);
  return { raw: window.__raw.map((p) => p.length), scaled: window.__scaled.map((p) => p.length),
           scaledSize: [img.naturalWidth, img.naturalHeight] };
)";

// Puts 30 students with the given photos into the page and arms the probe: the time from the
// field's input event (and from the key press) to the return of save().
// With `whole_text`, every save makes the whole stored text afresh, as a plain
// JSON.stringify of the class: the baseline for the kept students' part.
std::string class_with(const std::string& photos, bool whole_text = false) {
  return R"(
    if (!window.__keptStoredText) window.__keptStoredText = storedClassText;
    window.storedClassText = )" +
         std::string(whole_text ? R"(function () {
      return JSON.stringify({ className: state.className, students: state.students.map((s) => (
        { id: s.id, name: s.name, photo: s.photo, balloon: s.balloon })) });
    })"
                                : "window.__keptStoredText") +
         R"(;
    const photos = )" +
         photos + R"(;
    state.students = Array.from({ length: 30 }, (_, i) => ({
      id: 'k' + i, name: 'Öğrenci ' + (i + 1), photo: photos ? photos[i % photos.length] : '',
      balloon: balloonNames[i % balloonNames.length] }));
    renderStudents();
    if (!window.__ks) {
      window.__ks = { samples: [], input: null, key: null };
      document.addEventListener('keydown', (e) => {
        if (e.target && e.target.id === 'className') window.__ks.key = performance.now();
      }, true);
      document.addEventListener('input', (e) => {
        if (e.target && e.target.id === 'className') window.__ks.input = performance.now();
      }, true);
      const plainSave = save;
      window.save = function () {
        const result = plainSave.apply(this, arguments);
        const t = performance.now();
        const ks = window.__ks;
        if (ks.input !== null) {
          ks.samples.push({ input: t - ks.input, key: ks.key !== null ? t - ks.key : null });
          ks.input = null;
          ks.key = null;
        }
        return result;
      };
    }
    save();
    )" + std::string(kHostSync) +
         R"(
    window.__ks.samples = [];
    const field = el('className');
    field.value = '1-H';
    field.focus();
    field.setSelectionRange(3, 3);
    return document.activeElement === field;
  )";
}

// Sends one key press and release of "a" to the window as GTK delivers keys from the
// keyboard: the web view takes them from its toplevel's focus and hands them to the page's
// editing, as for a typed key. Independent of which X window holds the keyboard focus.
void send_key(GtkWindow* toplevel, GdkEventType type) {
  GdkDisplay* display = gdk_display_get_default();
  GdkEvent* event = gdk_event_new(type);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(toplevel))));
  event->key.send_event = FALSE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = 0;
  event->key.keyval = GDK_KEY_a;
  event->key.length = 1;
  event->key.string = g_strdup("a");
  GdkKeymapKey* keys = nullptr;
  gint n_keys = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_a, &keys,
                                        &n_keys) &&
      n_keys > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// One keystroke; falls back to an input event dispatched in the page when keys from the
// window never reach the field.
json one_keystroke(WebKitWebView* view, GtkWindow* toplevel, bool* real_keys) {
  const size_t before = must_run(view, "return window.__ks.samples.length;").get<size_t>();
  // The UI thread's longest dispatch from the key to the host's answer to the save.
  LoopStats stats;
  if (*real_keys) {
    send_key(toplevel, GDK_KEY_PRESS);
    send_key(toplevel, GDK_KEY_RELEASE);
    const bool arrived = mirvo::bench::wait_until(
        [&] {
          return must_run(view, "return window.__ks.samples.length;", 30000, &stats).get<size_t>() >
                 before;
        },
        3000, &stats);
    if (!arrived) {
      std::fprintf(stderr,
                   "mirvo_bench_page: key events do not arrive; dispatching input events\n");
      *real_keys = false;
    }
  }
  if (!*real_keys) {
    must_run(view,
             "const f = el('className'); f.value += 'a';"
             "f.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', "
             "data: 'a' }));"
             "return 0;");
  }
  // Let the host finish writing before the next key.
  json sample = must_run(
      view, std::string(kHostSync) + "return window.__ks.samples[window.__ks.samples.length - 1];",
      120000, &stats);
  if (sample.is_object()) {
    sample["ui"] = stats.longest_dispatch_ms;
    sample["ui_cpu"] = stats.longest_dispatch_cpu_ms;
  }
  return sample;
}

int run_keystroke() {
  auto window = open_window();
  WebKitWebView* view = window->view();
  gtk_window_present(window->window());
  gtk_widget_grab_focus(GTK_WIDGET(view));
  mirvo::bench::spin(300);
  const auto photos_start = Clock::now();
  const json sizes = must_run(view, kMakePhotos, 180000);
  std::fprintf(stderr, "photos made in %.0f ms\n", ms_since(photos_start));
  const int keys_small = env_int("MIRVO_BENCH_KEYS", 20);
  const int keys_raw = env_int("MIRVO_BENCH_KEYS_RAW", 6);
  bool real_keys = true;
  json out = {{"photo_chars", sizes}};
  struct Case {
    const char* label;
    const char* photos;
    bool whole_text;
  };
  const Case cases[] = {{"no_photos", "null", false},
                        {"scaled", "window.__scaled", false},
                        {"scaled_whole_text", "window.__scaled", true},
                        {"raw", "window.__raw", false}};
  for (const auto& [label, photos, whole_text] : cases) {
    const int keys = std::strcmp(label, "raw") == 0 ? keys_raw : keys_small;
    if (keys <= 0) continue;
    if (!must_run(view, class_with(photos, whole_text), 120000).get<bool>()) {
      fail("the class name field has no focus");
    }
    std::fprintf(stderr, "keystrokes: %s\n", label);
    json input_ms = json::array(), key_ms = json::array(), ui_ms = json::array(),
         ui_cpu_ms = json::array();
    for (int k = 0; k < keys; ++k) {
      const json sample = one_keystroke(view, window->window(), &real_keys);
      if (!sample.is_object()) fail("no keystroke sample");
      input_ms.push_back(sample["input"]);
      key_ms.push_back(sample["key"]);
      ui_ms.push_back(sample["ui"]);
      ui_cpu_ms.push_back(sample["ui_cpu"]);
    }
    out[label] = {{"input_to_save_ms", input_ms},
                  {"key_to_save_ms", key_ms},
                  {"ui_longest_dispatch_ms", ui_ms},
                  {"ui_longest_dispatch_cpu_ms", ui_cpu_ms}};
  }
  out["real_keys"] = real_keys;
  // Where one save of the class with scaled photos spends its time. The page clock ticks in
  // whole milliseconds, so each part in the page is timed over ten calls in a row.
  must_run(view, class_with("window.__scaled"), 120000);
  json parts = json::array();
  for (int i = 0; i < env_int("MIRVO_BENCH_PART_REPS", 7); ++i) {
    LoopStats stats;
    json part = must_run(view, R"(
      const n = 10;
      let text = '';
      const a = performance.now();
      for (let k = 0; k < n; k++) text = storedClassText();
      const b = performance.now();
      let full = '';
      for (let k = 0; k < n; k++) full = JSON.stringify(JSON.parse(text));
      const c = performance.now();
      for (let k = 0; k < n; k++) { try { localStorage.setItem(STORAGE_KEY, text); } catch (e) {} }
      const d = performance.now();
      // A keystroke changes the name, so local storage gets a different text each time.
      const variants = [text.replace('"1-H', '"1-X'), text.replace('"1-H', '"1-Y')];
      const c2 = performance.now();
      for (let k = 0; k < n; k++) { try { localStorage.setItem(STORAGE_KEY, variants[k % 2]); } catch (e) {} }
      const d2 = performance.now();
      try { localStorage.setItem(STORAGE_KEY, text); } catch (e) {}
      const postStart = performance.now();
      const answers = [];
      for (let k = 0; k < n; k++) answers.push(__HOST__.invoke('save_state', { contents: text }));
      const e = performance.now();
      await Promise.all(answers);
      const f = performance.now();
      const one = performance.now();
      await __HOST__.invoke('save_state', { contents: text });
      const g = performance.now();
      return { chars: text.length, wide: /[^\u0000-\u00ff]/.test(text), stringify: (b - a) / n,
               stringifyFull: (c - b) / n, localStorage: (d - c) / n,
               localStorageChanged: (d2 - c2) / n, post: (e - postStart) / n,
               hostEach: (f - e) / n, roundTrip: g - one };
    )",
                         60000, &stats);
    part["ui_longest_dispatch_ms"] = stats.longest_dispatch_ms;
    part["ui_longest_dispatch_cpu_ms"] = stats.longest_dispatch_cpu_ms;
    parts.push_back(part);
  }
  out["scaled_save_parts"] = parts;
  out["timer_resolution_ms"] = must_run(view, R"(
    let best = Infinity, prev = performance.now();
    for (let i = 0; i < 200000 && best > 0.0005; i++) {
      const t = performance.now();
      if (t !== prev) { best = Math.min(best, t - prev); prev = t; }
    }
    return best;
  )");
  // Leave an empty class behind, so the next run starts small.
  must_run(view, "state.students = []; renderStudents(); save(); " + std::string(kHostSync) +
                     " return 0;");
  std::printf("%s\n", json{{"keystroke", out}}.dump().c_str());
  return 0;
}

// --- flight ----------------------------------------------------------------------------------

// The measuring probe, the same in every page: counts frame callbacks for MEASURE_MS
// milliseconds and keeps the gaps between them. When the page has a global `tick` (Mirvo),
// each of its calls is timed as well.
constexpr const char* kMeasureFrames = R"(
  const wrapped = typeof tick === 'function';
  const plainTick = wrapped ? tick : null;
  let tickMs = 0, ticks = 0;
  if (wrapped) {
    window.tick = function (t) {
      const a = performance.now();
      plainTick(t);
      tickMs += performance.now() - a;
      ticks++;
    };
  }
  const times = await new Promise((resolve) => {
    const seen = [];
    const step = (t) => {
      seen.push(t);
      if (t - seen[0] >= MEASURE_MS) resolve(seen);
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  if (wrapped) window.tick = plainTick;
  const gaps = [];
  for (let k = 1; k < times.length; k++) gaps.push(times[k] - times[k - 1]);
  gaps.sort((a, b) => a - b);
  const ms = times[times.length - 1] - times[0];
  return { fps: gaps.length * 1000 / ms, p95GapMs: gaps[Math.min(gaps.length - 1, Math.floor(gaps.length * 0.95))],
           maxGapMs: gaps[gaps.length - 1], frames: gaps.length, tickMs: ticks ? tickMs / ticks : null,
           flying: FLYING };
)";

std::string with_measure(int ms, const std::string& flying_expr) {
  std::string s = kMeasureFrames;
  s.replace(s.find("MEASURE_MS"), 10, std::to_string(ms));
  s.replace(s.find("FLYING"), 6, flying_expr);
  return s;
}

// The empty frame loop: a blank page of the same size in the same view, which only asks for
// frames. It is the most a view can show on this machine.
constexpr const char* kEmptyPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body></body></html>";

// The bare page: the sky picture and N plain pictures of the balloons at the flying width,
// moved every frame by a minimal motion of its own (each circles around its start point and
// tilts a little). Deliberately not the page's motion: it is what any page moving N such
// pictures over the sky costs, with no shadow, name tag or avatar.
std::string bare_flight_page(int count, const std::string& names) {
  return R"(<!doctype html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; height: 100%; overflow: hidden; }
#sky { position: absolute; inset: 0; overflow: hidden; background: url("assets/arkaplan.webp") center bottom / cover no-repeat; }
#sky img { position: absolute; left: 0; top: 0; width: 104px; }
</style></head><body><div id="sky"></div><script>
const names = )" +
         names + R"(;
const sky = document.getElementById('sky');
const pictures = [];
for (let i = 0; i < )" +
         std::to_string(count) + R"(; i++) {
  const img = document.createElement('img');
  img.src = 'assets/' + names[i % names.length] + '.webp';
  sky.appendChild(img);
  pictures.push({ img, x: 40 + (i * 97) % Math.max(10, sky.clientWidth - 200),
                  y: 60 + (i * 53) % Math.max(10, sky.clientHeight * 0.5), turn: i * 0.7 });
}
function move(t) {
  for (const p of pictures) {
    const a = p.turn + t / 1500;
    p.img.style.transform = 'translate(' + (p.x + 40 * Math.cos(a)) + 'px,' + (p.y + 25 * Math.sin(a)) +
      'px) rotate(' + Math.sin(a) + 'deg)';
    p.img.style.left = '0';
    p.img.style.top = '0';
  }
  requestAnimationFrame(move);
}
requestAnimationFrame(move);
</script></body></html>)";
}

// Puts a class of `count` students into the loaded page and starts the activity.
std::string mirvo_class(int count) {
  return "state.students = Array.from({ length: " + std::to_string(count) +
         " }, (_, i) => ({ id: 'f' + i, name: 'Öğrenci ' + (i + 1), photo: '',"
         " balloon: balloonNames[i % balloonNames.length] }));"
         "renderStudents();";
}

// Launches every balloon of the started class by clicking its card.
constexpr const char* kLaunchAll =
    "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
    "document.querySelectorAll('#waiting .balloon').forEach((c) => c.click());"
    "return state.motion.size;";

// The names of the balloon pictures, as the page lists them, for the bare pages.
std::string picture_names(WebKitWebView* view) {
  webkit_web_view_load_uri(view, std::string(mirvo::kResourceOrigin).c_str());
  if (!mirvo::bench::wait_for_first_frame(view)) fail("the page did not load");
  return must_run(view, "return balloonNames;").dump();
}

// Waits until the celebration of a whole class in the air has left the sky.
constexpr const char* kCelebrationOver =
    "while (!el('celebration').classList.contains('hidden'))"
    "  await new Promise((r) => setTimeout(r, 100));"
    "return 0;";

// The flight under the timer's dusk: a one-minute timer started through its panel and
// wound on to its half, so the dusk shows and still darkens, step by step, while the flight
// is measured (the fastest a timer changes it).
constexpr const char* kTimerHalfway =
    "el('timerBtn').click();"
    "el('timerPanel').querySelector('[data-minutes=\"1\"]').click();"
    "countdown.startedAt -= 30000; countdown.endsAt -= 30000; armTimerEnd();";

// Loads one variant of the flight and launches every balloon.
void load_flight_variant(WebKitWebView* view, const std::string& variant, int count,
                         const std::string& names) {
  const std::string origin(mirvo::kResourceOrigin);
  if (variant == "empty") {
    webkit_web_view_load_html(view, kEmptyPage, (origin + "/").c_str());
  } else if (variant == "bare") {
    webkit_web_view_load_html(view, bare_flight_page(count, names).c_str(), (origin + "/").c_str());
  } else {
    webkit_web_view_load_uri(view, origin.c_str());
  }
  if (!mirvo::bench::wait_for_first_frame(view)) fail("the page did not load");
  if (variant == "mirvo" || variant == "mirvo_css" || variant == "mirvo_dusk") {
    std::string css;
    if (variant == "mirvo_css" || variant == "mirvo_dusk") {
      // A style sheet to try out, added on top of the page's own (MIRVO_BENCH_FLIGHT_CSS);
      // under the dusk it can try other ways of drawing it.
      const char* extra = std::getenv("MIRVO_BENCH_FLIGHT_CSS");
      css = "const s = document.createElement('style'); s.textContent = " +
            json(extra != nullptr ? extra : "").dump() + "; document.head.appendChild(s);";
    }
    if (variant == "mirvo_dusk") css += kTimerHalfway;
    const int flying =
        must_run(view, mirvo_class(count) + "start();" + css + kLaunchAll).get<int>();
    if (flying != count) fail("not every balloon is in the air");
  }
}

// PSS of the web processes started by this process, in KiB, read from smaps_rollup.
long web_process_pss_kib() {
  long total = 0;
  for (const auto& web : mirvo::test_support::web_processes(getpid())) {
    total += std::max(0L, mirvo::test_support::pss_kib(web.pid));
  }
  return total;
}

int run_flight(bool software) {
  auto window = open_window();
  WebKitWebView* view = window->view();
  if (std::getenv("MIRVO_BENCH_INDICATORS") != nullptr) {
    webkit_settings_set_draw_compositing_indicators(webkit_web_view_get_settings(view), TRUE);
  }
  if (software) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  const int reps = env_int("MIRVO_BENCH_FLIGHT_REPS", 3);
  const int settle_ms = env_int("MIRVO_BENCH_FLIGHT_SETTLE_MS", 1000);
  const int measure_ms = env_int("MIRVO_BENCH_FLIGHT_MS", 3000);
  std::vector<int> counts;
  for (const std::string& count : env_list("MIRVO_BENCH_FLIGHT_COUNTS", "8,16,32,64"))
    counts.push_back(std::atoi(count.c_str()));
  const std::string names = picture_names(view);
  std::vector<std::string> variants =
      env_list("MIRVO_BENCH_FLIGHT_VARIANTS", std::getenv("MIRVO_BENCH_FLIGHT_CSS") != nullptr
                                                  ? "empty,bare,mirvo,mirvo_css"
                                                  : "empty,bare,mirvo");
  json out = json::object();
  for (int count : counts) {
    json runs = json::object();
    for (int rep = 0; rep < reps; ++rep) {
      for (const std::string& variant : variants) {
        load_flight_variant(view, variant, count, names);
        mirvo::bench::spin(settle_ms);
        // A whole class in the air is greeted by a short celebration; the flight is measured
        // once it is over.
        if (variant != "empty" && variant != "bare") {
          must_run(view, kCelebrationOver, 30000);
        }
        const double cpu_before = mirvo::test_support::web_cpu_ms(getpid());
        json r = must_run(view,
                          with_measure(measure_ms, variant == "empty"  ? std::to_string(count)
                                                   : variant == "bare" ? "pictures.length"
                                                                       : "state.motion.size"),
                          measure_ms + 30000);
        if (r["flying"].get<int>() != count) fail("not every balloon is in the air");
        if (variant == "mirvo_dusk") {
          r["dusk"] = must_run(view, "return Number(getComputedStyle(el('dusk')).opacity);");
          if (r["dusk"].get<double>() <= 0) fail("the dusk does not show");
        }
        // The web process's CPU time per frame drawn moves less with the load of a shared
        // machine than the frame rate does. (This process's own time is mostly the wait loop.)
        r["webCpuMsPerFrame"] = (mirvo::test_support::web_cpu_ms(getpid()) - cpu_before) /
                                std::max(1, r["frames"].get<int>());
        std::fprintf(stderr,
                     "flight %d %s: %.1f fps, 95th-percentile gap %.0f ms, %.1f ms web process CPU "
                     "per frame\n",
                     count, variant.c_str(), r["fps"].get<double>(), r["p95GapMs"].get<double>(),
                     r["webCpuMsPerFrame"].get<double>());
        runs[variant].push_back(r);
        // A picture of the screen in flight, to look at (MIRVO_BENCH_FLIGHT_SHOT=prefix).
        if (const char* shot = std::getenv("MIRVO_BENCH_FLIGHT_SHOT");
            shot != nullptr && rep == 0) {
          const std::string command = "import -window root '" + std::string(shot) + "-" +
                                      std::to_string(count) + "-" + variant + ".png'";
          if (std::system(command.c_str()) != 0) std::fprintf(stderr, "no screenshot\n");
        }
      }
    }
    out[std::to_string(count)] = runs;
  }
  // The web process's memory with 30 balloons in the air, against the bare page moving 30
  // pictures and against Mirvo with the same class waiting.
  json memory = json::object();
  for (int rep = 0; rep < (env_int("MIRVO_BENCH_FLIGHT_MEMORY", 1) != 0 ? reps : 0); ++rep) {
    for (const char* variant : {"mirvo_waiting", "mirvo", "bare"}) {
      if (std::strcmp(variant, "mirvo_waiting") == 0) {
        load_flight_variant(view, "empty", 0, names);
        webkit_web_view_load_uri(view, std::string(mirvo::kResourceOrigin).c_str());
        if (!mirvo::bench::wait_for_first_frame(view)) fail("the page did not load");
        must_run(view, mirvo_class(30) + "start(); return 0;");
      } else {
        load_flight_variant(view, variant, 30, names);
      }
      mirvo::bench::spin(std::max(settle_ms, 2000));
      memory[variant].push_back(web_process_pss_kib());
    }
  }
  out["pss_kib_30"] = memory;
  // Leave an empty class behind, so the next run starts small.
  webkit_web_view_load_uri(view, std::string(mirvo::kResourceOrigin).c_str());
  mirvo::bench::wait_for_first_frame(view);
  must_run(view, "state.students = []; renderStudents(); save(); " + std::string(kHostSync) +
                     " return 0;");
  std::printf("%s\n", json{{software ? "flight_software" : "flight", out}}.dump().c_str());
  return 0;
}

// --- first draw of the waiting area ----------------------------------------------------------

// From the press of the start button to the first frame drawn after it, and to every balloon
// picture of the waiting area decoded; the same for the bare page adding the same number of
// plain pictures at the card width.
constexpr const char* kTimeFirstDraw = R"(
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  await frame(); await frame();
  const t0 = performance.now();
  ACT;
  await frame();
  await frame();
  const t1 = performance.now();
  await Promise.all([...document.querySelectorAll(PICTURES)].map((i) => i.decode().catch(() => {})));
  const t2 = performance.now();
  return { firstFrameMs: t1 - t0, decodedMs: t2 - t0, pictures: document.querySelectorAll(PICTURES).length };
)";

std::string time_first_draw(const std::string& act, const std::string& pictures) {
  std::string s = kTimeFirstDraw;
  s.replace(s.find("ACT"), 3, act);
  s.replace(s.find("PICTURES"), 8, json(pictures).dump());
  s.replace(s.find("PICTURES"), 8, json(pictures).dump());
  return s;
}

int run_waiting() {
  auto window = open_window();
  WebKitWebView* view = window->view();
  const int reps = env_int("MIRVO_BENCH_WAITING_REPS", 5);
  const std::string origin(mirvo::kResourceOrigin);
  const std::string names = picture_names(view);
  json out = json::object();
  for (int count : {30, 100}) {
    json runs = {{"mirvo", json::array()}, {"bare", json::array()}};
    for (int rep = 0; rep < reps; ++rep) {
      // Each repetition starts from a fresh page, so no picture has been decoded yet.
      webkit_web_view_load_uri(view, origin.c_str());
      if (!mirvo::bench::wait_for_first_frame(view)) fail("the page did not load");
      must_run(view, mirvo_class(count) + kHostSync + "return 0;");
      json r = must_run(view, time_first_draw("el('startBtn').click()", "#waiting .balloonImg"));
      if (r["pictures"].get<int>() != count) fail("the waiting area does not show the class");
      runs["mirvo"].push_back(r);

      webkit_web_view_load_html(
          view,
          "<!doctype html><html><head><meta "
          "charset=\"utf-8\"><style>html,body{margin:0;height:100%}"
          "#w{position:absolute;left:2%;right:2%;bottom:2%;height:40%;display:flex;flex-wrap:wrap;"
          "align-content:flex-end;justify-content:center}#w img{width:44px}</style></head>"
          "<body><div id=\"w\"></div></body></html>",
          (origin + "/").c_str());
      if (!mirvo::bench::wait_for_first_frame(view)) fail("the bare page did not load");
      r = must_run(view,
                   time_first_draw("const w = document.getElementById('w'); for (let i = 0; i < " +
                                       std::to_string(count) +
                                       "; i++) { const img = document.createElement('img');"
                                       " const names = " +
                                       names +
                                       ";"
                                       " img.src = 'assets/' + names[i % names.length] + '.webp';"
                                       " w.appendChild(img); }",
                                   "#w img"));
      runs["bare"].push_back(r);
    }
    out[std::to_string(count)] = runs;
  }
  webkit_web_view_load_uri(view, origin.c_str());
  mirvo::bench::wait_for_first_frame(view);
  must_run(view, "state.students = []; renderStudents(); save(); " + std::string(kHostSync) +
                     " return 0;");
  std::printf("%s\n", json{{"waiting", out}}.dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const double main_ms = epoch_ms();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!gtk_init_check(nullptr, nullptr)) fail("cannot open the display; run under xvfb-run");
  const double gtk_ms = epoch_ms();
  // As the executable does, before the first web process starts.
  mirvo::paint_on_cpu_when_gl_is_software(gdk_display_get_default());
  if (mode == "startup") return run_startup();
  if (mode == "startup-steps") return run_startup_steps(main_ms, gtk_ms, false);
  if (mode == "startup-roster") return run_startup_steps(main_ms, gtk_ms, true);
  if (mode == "save") return run_save();
  if (mode == "keystroke") return run_keystroke();
  if (mode == "flight") return run_flight(argc > 2 && std::strcmp(argv[2], "--software") == 0);
  if (mode == "waiting") return run_waiting();
  std::fprintf(stderr,
               "usage: mirvo_bench_page startup|startup-steps|startup-roster|save|keystroke|"
               "flight [--software]|waiting\n");
  return 1;
}
