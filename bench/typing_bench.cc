// Saving the class from the real main window, run in-process on the real page.
//
//   mirvo_bench_typing save       save_state of 1 MB and 10 MB from the page vs write + rename
//   mirvo_bench_typing keystroke  one keystroke in the class name field, 30 students with
//                                 photos
//
// Each prints one JSON object on standard output. XDG_DATA_HOME should point at a scratch
// directory: the window keeps its state file and local storage there.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bench_window.h"
#include "main_window.h"
#include "scratch.h"

using mirvo::bench::Clock;
using mirvo::bench::fail;
using mirvo::bench::LoopStats;
using mirvo::bench::ms_since;
using mirvo::bench::must_run;
using mirvo::bench::must_run_with;
using nlohmann::json;

namespace {

// --- save_state ------------------------------------------------------------------------------

// The same text in the page and here: base64-like characters, as the photos in a class are.
std::string payload(size_t size) { return mirvo::bench::base64_like(size); }

// The same text made in the page, kept in window.__benchText.
constexpr const char* kMakePayload = R"JS(
  const a = args.alphabet;
  const n = args.size;
  const parts = new Array(n);
  for (let i = 0; i < n; i++) parts[i] = a[(i * 7919) % 64];
  window.__benchText = parts.join('');
  return window.__benchText.length;
)JS";

// One save_state of the kept text, timed in the page until the host's answer, with the
// longest gap between frame callbacks while it runs (after kWatchFrames).
constexpr const char* kTimeSave = R"JS(
  const text = window.__benchText;
  const t0 = performance.now();
  await __HOST__.invoke('save_state', { contents: text });
  const t1 = performance.now();
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  watching = false;
  return { ms: t1 - t0, gap: longest };
)JS";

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
  auto window = mirvo::bench::open_window();
  WebKitWebView* view = window->view();
  const std::string dir = window->data_dir()->path();
  const std::string state_file = dir + "/sinif-durumu.json";
  const int reps = mirvo::bench::env_int("MIRVO_BENCH_SAVE_REPS", 7);
  mirvo::bench::wait_for_host(view);
  mirvo::bench::spin(300);

  json out = json::object();
  for (const auto& [label, size] : {std::pair<const char*, size_t>{"1MB", 1u << 20},
                                    std::pair<const char*, size_t>{"10MB", 10u << 20}}) {
    const std::string text = payload(size);
    must_run_with(view, kMakePayload,
                  {{"alphabet", mirvo::bench::kBase64Alphabet}, {"size", size}});
    json page_ms = json::array(), write_ms = json::array(), ui_ms = json::array(),
         gap_ms = json::array();
    for (int rep = 0; rep < reps; ++rep) {
      LoopStats stats;
      const json r =
          must_run(view, std::string(mirvo::bench::kWatchFrames) + kTimeSave, 60000, &stats);
      const std::optional<std::string> written = mirvo::test_support::read_bytes(state_file);
      if (written != text) {
        fail(std::string("the state file does not hold the saved text: ") + label);
      }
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
constexpr const char* kMakePhotos = R"JS(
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
)JS";

// Puts 30 students with the photos kept in window[args.photos] (none when it is null) in
// place of the class through the page's own change of the class, which draws the roster and
// saves it, and arms the probe: the time from the field's input event (and from the key
// press) to the return of save(). With `args.wholeText`, every save makes the whole stored
// text afresh, as a plain JSON.stringify of the class: the baseline for the kept students'
// part.
constexpr const char* kClassWithPhotos = R"JS(
  if (!window.__keptStoredText) window.__keptStoredText = storedClassText;
  window.storedClassText = args.wholeText ? function () {
    return JSON.stringify({ className: state.className, students: state.students.map((s) => (
      { id: s.id, name: s.name, photo: s.photo, balloon: s.balloon })) });
  } : window.__keptStoredText;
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
  const photos = args.photos === null ? null : window[args.photos];
  changeClass(() => replaceClass({
    className: state.className,
    students: Array.from({ length: 30 }, (_, i) => ({
      id: 'k' + i, name: 'Öğrenci ' + (i + 1), photo: photos ? photos[i % photos.length] : '',
      balloon: balloonNames[i % balloonNames.length] })),
  }));
  return 0;
)JS";

// Once the host has stored the class: the probe starts afresh and the class name field holds
// the caret at the end of its text.
constexpr const char* kFocusClassName = R"JS(
  window.__ks.samples = [];
  const field = el('className');
  field.value = '1-H';
  field.focus();
  field.setSelectionRange(3, 3);
  return document.activeElement === field;
)JS";

// Puts the class in place and readies the field; false when the field has no focus.
bool class_with_photos(WebKitWebView* view, const json& photos, bool whole_text) {
  must_run_with(view, kClassWithPhotos, {{"photos", photos}, {"wholeText", whole_text}}, 120000);
  mirvo::bench::wait_for_host(view, 120000);
  return must_run(view, kFocusClassName).get<bool>();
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

// A typed "a" as the page's editing would deliver it, for when keys from the window never
// reach the field.
constexpr const char* kTypeInPage = R"JS(
  const f = el('className');
  f.value += 'a';
  f.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: 'a' }));
  return 0;
)JS";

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
      std::fprintf(stderr, "key events do not arrive; dispatching input events\n");
      *real_keys = false;
    }
  }
  if (!*real_keys) must_run(view, kTypeInPage);
  // Let the host finish writing before the next key.
  mirvo::bench::wait_for_host(view, 120000, &stats);
  json sample =
      must_run(view, "return window.__ks.samples[window.__ks.samples.length - 1];", 120000, &stats);
  if (sample.is_object()) {
    sample["ui"] = stats.longest_dispatch_ms;
    sample["ui_cpu"] = stats.longest_dispatch_cpu_ms;
  }
  return sample;
}

// Where one save of the class spends its time. The page clock ticks in whole milliseconds,
// so each part in the page is timed over ten calls in a row.
constexpr const char* kSaveParts = R"JS(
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
)JS";

// The finest step of the page's clock.
constexpr const char* kTimerResolution = R"JS(
  let best = Infinity, prev = performance.now();
  for (let i = 0; i < 200000 && best > 0.0005; i++) {
    const t = performance.now();
    if (t !== prev) { best = Math.min(best, t - prev); prev = t; }
  }
  return best;
)JS";

int run_keystroke() {
  auto window = mirvo::bench::open_window();
  WebKitWebView* view = window->view();
  gtk_window_present(window->window());
  gtk_widget_grab_focus(GTK_WIDGET(view));
  mirvo::bench::spin(300);
  const auto photos_start = Clock::now();
  const json sizes = must_run(view, kMakePhotos, 180000);
  std::fprintf(stderr, "photos made in %.0f ms\n", ms_since(photos_start));
  const int keys_small = mirvo::bench::env_int("MIRVO_BENCH_KEYS", 20);
  const int keys_raw = mirvo::bench::env_int("MIRVO_BENCH_KEYS_RAW", 6);
  bool real_keys = true;
  json out = {{"photo_chars", sizes}};
  // Each class with the name of the page's list of its photos (none: no photos).
  struct Case {
    const char* label;
    const char* photos;
    bool whole_text;
  };
  const Case cases[] = {{"no_photos", nullptr, false},
                        {"scaled", "__scaled", false},
                        {"scaled_whole_text", "__scaled", true},
                        {"raw", "__raw", false}};
  for (const auto& [label, photos, whole_text] : cases) {
    const int keys = std::string(label) == "raw" ? keys_raw : keys_small;
    if (keys <= 0) continue;
    if (!class_with_photos(view, photos != nullptr ? json(photos) : json(nullptr), whole_text)) {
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
  // One save of the class with scaled photos taken apart.
  class_with_photos(view, "__scaled", false);
  json parts = json::array();
  for (int i = 0; i < mirvo::bench::env_int("MIRVO_BENCH_PART_REPS", 7); ++i) {
    LoopStats stats;
    json part = must_run(view, kSaveParts, 60000, &stats);
    part["ui_longest_dispatch_ms"] = stats.longest_dispatch_ms;
    part["ui_longest_dispatch_cpu_ms"] = stats.longest_dispatch_cpu_ms;
    parts.push_back(part);
  }
  out["scaled_save_parts"] = parts;
  out["timer_resolution_ms"] = must_run(view, kTimerResolution);
  mirvo::bench::leave_empty_class(view);
  std::printf("%s\n", json{{"keystroke", out}}.dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  mirvo::bench::prepare_bench_process(&argc, &argv);
  return mirvo::bench::run_mode(
      argc, argv,
      {{"save", "", 0, [](const auto&) { return run_save(); }},
       {"keystroke", "", 0, [](const auto&) { return run_keystroke(); }}});
}
