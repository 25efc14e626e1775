// Balloons in the real main window, run in-process on the real page.
//
//   mirvo_bench_flight flight    frame rate, 95th-percentile frame gap and web process CPU
//                                per frame with 8 to 64 balloons in the air, against a bare
//                                page moving plain pictures and an empty frame loop in the
//                                same view; with --software, with hardware acceleration off;
//                                the variant mirvo_dusk flies under a running timer's dusk,
//                                mirvo_groups with the class dealt into six groups,
//                                mirvo_celebration while "Herkes uçtu!" and its confetti play;
//                                bare_wrapped is the bare page with each picture in a div of
//                                its own, so that its layer is painted as a balloon's is
//   mirvo_bench_flight waiting   "▶ Başlat" to the first frame of the waiting area, 30 and
//                                100 students, against a bare page adding as many pictures
//
// Each prints one JSON object on standard output. XDG_DATA_HOME should point at a scratch
// directory: the window keeps its state file and local storage there.
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bench_window.h"
#include "main_window.h"

using mirvo::bench::fail;
using mirvo::bench::must_run;
using mirvo::bench::must_run_with;
using nlohmann::json;

namespace {

// --- The class in the page -------------------------------------------------------------------

// Puts a class of `args.count` students in place of the page's through the page's own
// replacing of the class, and draws the roster without saving it, as a class from the state
// file comes in. With `args.start` it then starts the activity: with the extra style sheet
// `args.css` when that is not null, under the timer's dusk with `args.dusk`, and with
// `args.launch` every balloon launched by a click on its card (with `args.lastLater`, the last
// one 1.5 s after the others, so that the celebration it starts is measured on its own and not
// with the first drawing of every balloon in the air); with `args.groups` the class is first
// dealt into six groups through the toolbar's 👥 and its panel, so every card and balloon
// carries its group's mark and the legend counts the flights. All of it runs in one go, so
// that no frame shows the setup panel with the new roster in between. Answers the number of
// balloons in the air.
//
// The dusk: a one-minute timer started through its panel and wound on to its half, so the
// dusk shows and still darkens, step by step, while the flight is measured (the fastest a
// timer changes it).
constexpr const char* kPutClass = R"JS(
  replaceClass({
    className: state.className,
    students: Array.from({ length: args.count }, (_, i) => ({
      id: 'f' + i, name: 'Öğrenci ' + (i + 1), photo: '', balloon: balloonNames[i % balloonNames.length] })),
  });
  renderStudents();
  // The page keeps groups across reloads; a run in the same data directory may have left some.
  clearGroups();
  if (!args.start) return 0;
  start();
  if (args.css !== null) {
    const s = document.createElement('style');
    s.textContent = args.css;
    document.head.appendChild(s);
  }
  if (args.dusk) {
    el('timerBtn').click();
    el('timerPanel').querySelector('[data-minutes="1"]').click();
    countdown.startedAt -= 30000;
    countdown.endsAt -= 30000;
    armTimerEnd();
  }
  if (args.groups) {
    el('groupBtn').click();
    el('groupPanel').querySelector('[data-groups="6"]').click();
  }
  if (!args.launch) return 0;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const cards = Array.from(document.querySelectorAll('#waiting .balloon'));
  if (args.lastLater) {
    // As in a lesson: the others are in the air and drawn when the last child launches.
    cards.slice(0, -1).forEach((c) => c.click());
    await new Promise((r) => setTimeout(r, 1500));
    cards.slice(-1).forEach((c) => c.click());
  } else {
    cards.forEach((c) => c.click());
  }
  return state.motion.size;
)JS";

// The names of the balloon pictures, as the page lists them, for the bare pages.
json picture_names(WebKitWebView* view) {
  mirvo::bench::load_page(view);
  return must_run(view, "return balloonNames;");
}

// --- flight ----------------------------------------------------------------------------------

// The measuring probe, the same in every page: counts frame callbacks for `args.measureMs`
// milliseconds and keeps the gaps between them. When the page has a global `tick` (Mirvo),
// each of its calls is timed as well. The balloons in the air are the page's own record of
// them, the bare page's pictures, or in the empty frame loop as many as were asked for.
constexpr const char* kMeasureFrames = R"JS(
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
      if (t - seen[0] >= args.measureMs) resolve(seen);
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  if (wrapped) window.tick = plainTick;
  const gaps = [];
  for (let k = 1; k < times.length; k++) gaps.push(times[k] - times[k - 1]);
  gaps.sort((a, b) => a - b);
  const ms = times[times.length - 1] - times[0];
  const flying = args.variant === 'empty' ? args.count
               : args.variant.startsWith('bare') ? pictures.length : state.motion.size;
  return { fps: gaps.length * 1000 / ms, p95GapMs: gaps[Math.min(gaps.length - 1, Math.floor(gaps.length * 0.95))],
           maxGapMs: gaps[gaps.length - 1], frames: gaps.length, tickMs: ticks ? tickMs / ticks : null,
           flying };
)JS";

// The empty frame loop: a blank page of the same size in the same view, which only asks for
// frames. It is the most a view can show on this machine.
constexpr const char* kEmptyPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body></body></html>";

// The bare page: the sky picture as the page draws it, and after fly(count, names, wrap) that
// many plain pictures of the balloons at the flying width, each on a compositing layer of its
// own (with `wrap`, the layer is a div holding the picture, painted once like a balloon's layer,
// rather than the picture itself handed to the compositor),
// moved every frame by a minimal motion of its own (each circles around its start point and
// tilts a little) written as a transform and nothing else. Deliberately not the page's
// motion: it is the cheapest straightforward way to move N such pictures over the sky, with
// no shadow, name tag or avatar. fly() answers once every picture has arrived, as a load
// would wait for them.
constexpr const char* kBareFlightPage =
    R"HTML(<!doctype html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; height: 100%; overflow: hidden; }
#sky { position: absolute; inset: 0; overflow: hidden; background: url("assets/arkaplan.webp") center bottom / cover no-repeat; }
#sky > * { position: absolute; left: 0; top: 0; width: 104px; will-change: transform; }
#sky > .wrap > img { width: 104px; display: block; }
</style></head><body><div id="sky"></div><script>
const sky = document.getElementById('sky');
const pictures = [];
function move(t) {
  for (const p of pictures) {
    const a = p.turn + t / 1500;
    p.img.style.transform = 'translate(' + (p.x + 40 * Math.cos(a)) + 'px,' + (p.y + 25 * Math.sin(a)) +
      'px) rotate(' + Math.sin(a) + 'deg)';
  }
  requestAnimationFrame(move);
}
function fly(count, names, wrap) {
  const arrivals = [];
  for (let i = 0; i < count; i++) {
    const picture = document.createElement('img');
    arrivals.push(new Promise((resolve) => { picture.onload = resolve; picture.onerror = resolve; }));
    picture.src = 'assets/' + names[i % names.length] + '.webp';
    let img = picture;
    if (wrap) { img = document.createElement('div'); img.className = 'wrap'; img.appendChild(picture); }
    sky.appendChild(img);
    pictures.push({ img, x: 40 + (i * 97) % Math.max(10, sky.clientWidth - 200),
                    y: 60 + (i * 53) % Math.max(10, sky.clientHeight * 0.5), turn: i * 0.7 });
  }
  requestAnimationFrame(move);
  return Promise.all(arrivals);
}
</script></body></html>)HTML";

// Sets the bare page's pictures flying and waits for the frame after they arrived.
constexpr const char* kBareFly = R"JS(
  await fly(args.count, args.names, args.wrap);
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return pictures.length;
)JS";

// Waits until the celebration of a whole class in the air, and the cheer of the last group
// that got all its balloons up, have left the sky.
constexpr const char* kCelebrationOver = R"JS(
  const shown = (id) => el(id) !== null && !el(id).classList.contains('hidden');
  while (shown('celebration') || shown('groupCheer')) await new Promise((r) => setTimeout(r, 100));
  return 0;
)JS";

// With the groups: the legend's six groups, every balloon in the air marked with its group,
// and the groups' progress as the legend shows it.
constexpr const char* kGroupsShown = R"JS(
  return { items: document.querySelectorAll('#groupLegend .groupItem').length,
           marked: document.querySelectorAll('#sky > .flying[data-group] > .groupMark').length,
           done: document.querySelectorAll('#groupLegend .groupItem.done').length };
)JS";

// Whether the celebration still shows, with its confetti falling.
constexpr const char* kCelebrationShown = R"JS(
  const box = el('celebration');
  return !box.classList.contains('hidden') && box.querySelectorAll('.confettiPiece').length > 0 ? 1 : 0;
)JS";

bool is_celebration(const std::string& variant) {
  return variant == "mirvo_celebration" || variant == "mirvo_css_celebration";
}

// Holds Mirvo's flight still for a pair of screenshots: the frame loop keeps running but moves
// nothing, and the page's animations (the confetti, the banner) pause.
constexpr const char* kHoldStill = R"JS(
  window.heldTick = tick;
  window.tick = function () { requestAnimationFrame(tick); };
  for (const a of document.getAnimations()) a.pause();
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await new Promise((r) => setTimeout(r, 300));
  return 0;
)JS";

// Adds `args.css` to the held page and waits until it is drawn.
constexpr const char* kAddShotSheet = R"JS(
  const s = document.createElement('style');
  s.id = 'shotSheet';
  s.textContent = args.css;
  document.head.appendChild(s);
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await new Promise((r) => setTimeout(r, 300));
  return 0;
)JS";

// Lets the held flight go on, without the added style sheet.
constexpr const char* kLetGo = R"JS(
  el('shotSheet').remove();
  window.tick = window.heldTick;
  for (const a of document.getAnimations()) a.play();
  return 0;
)JS";

void take_screenshot(const std::string& path) {
  const std::string command = "import -window root '" + path + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "no screenshot\n");
}

// Loads one variant of the flight and launches every balloon.
void load_flight_variant(WebKitWebView* view, const std::string& variant, int count,
                         const json& names) {
  if (variant == "empty") {
    mirvo::bench::load_page_html(view, kEmptyPage);
    return;
  }
  if (variant == "bare" || variant == "bare_wrapped") {
    mirvo::bench::load_page_html(view, kBareFlightPage);
    must_run_with(view, kBareFly,
                  {{"count", count}, {"names", names}, {"wrap", variant == "bare_wrapped"}});
    return;
  }
  mirvo::bench::load_page(view);
  if (variant != "mirvo" && variant != "mirvo_css" && variant != "mirvo_dusk" &&
      variant != "mirvo_groups" && variant != "mirvo_celebration" &&
      variant != "mirvo_css_celebration") {
    return;
  }
  // A style sheet to try out, added on top of the page's own (MIRVO_BENCH_FLIGHT_CSS); under
  // the dusk it can try other ways of drawing it.
  json css = nullptr;
  if (variant == "mirvo_css" || variant == "mirvo_dusk" || variant == "mirvo_css_celebration") {
    const char* extra = std::getenv("MIRVO_BENCH_FLIGHT_CSS");
    css = extra != nullptr ? extra : "";
  }
  const json args = {{"count", count},
                     {"start", true},
                     {"css", css},
                     {"dusk", variant == "mirvo_dusk"},
                     {"groups", variant == "mirvo_groups"},
                     {"launch", true},
                     {"lastLater", is_celebration(variant)}};
  if (must_run_with(view, kPutClass, args).get<int>() != count) {
    fail("not every balloon is in the air");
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
  auto window = mirvo::bench::open_window();
  WebKitWebView* view = window->view();
  if (std::getenv("MIRVO_BENCH_INDICATORS") != nullptr) {
    webkit_settings_set_draw_compositing_indicators(webkit_web_view_get_settings(view), TRUE);
  }
  if (software) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  const int reps = mirvo::bench::env_int("MIRVO_BENCH_FLIGHT_REPS", 3);
  const int settle_ms = mirvo::bench::env_int("MIRVO_BENCH_FLIGHT_SETTLE_MS", 1000);
  const int measure_ms = mirvo::bench::env_int("MIRVO_BENCH_FLIGHT_MS", 3000);
  std::vector<int> counts;
  for (const std::string& count : mirvo::bench::env_list("MIRVO_BENCH_FLIGHT_COUNTS", "8,16,32,64"))
    counts.push_back(std::atoi(count.c_str()));
  const json names = picture_names(view);
  const std::vector<std::string> variants = mirvo::bench::env_list(
      "MIRVO_BENCH_FLIGHT_VARIANTS", std::getenv("MIRVO_BENCH_FLIGHT_CSS") != nullptr
                                         ? "empty,bare,mirvo,mirvo_css"
                                         : "empty,bare,mirvo");
  json out = json::object();
  for (int count : counts) {
    json runs = json::object();
    for (int rep = 0; rep < reps; ++rep) {
      for (const std::string& variant : variants) {
        load_flight_variant(view, variant, count, names);
        // A whole class in the air is greeted by a short celebration ("Herkes uçtu!" and its
        // confetti, 4 s from the last launch); the flight is measured once it is over, and the
        // variants ending in _celebration measure while it plays.
        const bool celebrating = is_celebration(variant);
        mirvo::bench::spin(celebrating ? std::min(settle_ms, 300) : settle_ms);
        if (variant != "empty" && variant.rfind("bare", 0) != 0 && !celebrating) {
          must_run(view, kCelebrationOver, 30000);
        }
        const double cpu_before = mirvo::test_support::web_cpu_ms(getpid());
        json r = must_run_with(view, kMeasureFrames,
                               {{"measureMs", measure_ms}, {"variant", variant}, {"count", count}},
                               measure_ms + 30000);
        if (r["flying"].get<int>() != count) fail("not every balloon is in the air");
        if (celebrating && must_run(view, kCelebrationShown) != 1) {
          fail(
              "the celebration ended before the frames were counted (MIRVO_BENCH_FLIGHT_MS > "
              "3000?)");
        }
        if (variant == "mirvo_dusk") {
          r["dusk"] = must_run(view, "return Number(getComputedStyle(el('dusk')).opacity);");
          if (r["dusk"].get<double>() <= 0) fail("the dusk does not show");
        }
        if (variant == "mirvo_groups") {
          r["groups"] = must_run(view, kGroupsShown);
          if (r["groups"]["items"].get<int>() != std::min(6, count) ||
              r["groups"]["marked"].get<int>() != count) {
            fail("the groups do not show");
          }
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
          const std::string prefix =
              std::string(shot) + "-" + std::to_string(count) + "-" + variant;
          take_screenshot(prefix + ".png");
          // With MIRVO_BENCH_FLIGHT_SHOT_CSS too, Mirvo's flight is held still and the same
          // moment is taken twice, as it is and with that style sheet added: two pictures to
          // compare pixel by pixel.
          const char* shot_css = std::getenv("MIRVO_BENCH_FLIGHT_SHOT_CSS");
          if (shot_css != nullptr && variant != "empty" && variant.rfind("bare", 0) != 0) {
            must_run(view, kHoldStill);
            take_screenshot(prefix + "-still.png");
            must_run_with(view, kAddShotSheet, {{"css", shot_css}});
            take_screenshot(prefix + "-still-css.png");
            must_run(view, kLetGo);
          }
        }
      }
    }
    out[std::to_string(count)] = runs;
  }
  // The web process's memory with 30 balloons in the air, against the bare page moving 30
  // pictures and against Mirvo with the same class waiting.
  json memory = json::object();
  const int memory_reps = mirvo::bench::env_int("MIRVO_BENCH_FLIGHT_MEMORY", 1) != 0 ? reps : 0;
  for (int rep = 0; rep < memory_reps; ++rep) {
    for (const std::string variant : {"mirvo_waiting", "mirvo", "bare"}) {
      if (variant == "mirvo_waiting") {
        load_flight_variant(view, "empty", 0, names);
        mirvo::bench::load_page(view);
        must_run_with(view, kPutClass,
                      {{"count", 30},
                       {"start", true},
                       {"css", nullptr},
                       {"dusk", false},
                       {"groups", false},
                       {"launch", false}});
      } else {
        load_flight_variant(view, variant, 30, names);
      }
      mirvo::bench::spin(std::max(settle_ms, 2000));
      memory[variant].push_back(web_process_pss_kib());
    }
  }
  out["pss_kib_30"] = memory;
  mirvo::bench::load_page(view);
  mirvo::bench::leave_empty_class(view);
  std::printf("%s\n", json{{software ? "flight_software" : "flight", out}}.dump().c_str());
  return 0;
}

// --- first draw of the waiting area ----------------------------------------------------------

// The bare page of the waiting area: a wrapping row at the bottom, and addPictures(count,
// names), which adds that many plain pictures of the balloons at the card width.
constexpr const char* kBareWaitingPage =
    R"HTML(<!doctype html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; height: 100% }
#w { position: absolute; left: 2%; right: 2%; bottom: 2%; height: 40%; display: flex; flex-wrap: wrap;
     align-content: flex-end; justify-content: center }
#w img { width: 44px }
</style></head><body><div id="w"></div><script>
function addPictures(count, names) {
  const w = document.getElementById('w');
  for (let i = 0; i < count; i++) {
    const img = document.createElement('img');
    img.src = 'assets/' + names[i % names.length] + '.webp';
    w.appendChild(img);
  }
}
</script></body></html>)HTML";

// From the press of the start button (`args.page` "mirvo") or the bare page's adding of its
// pictures ("bare") to the first frame drawn after it, and to every picture `args.pictures`
// names decoded.
constexpr const char* kTimeFirstDraw = R"JS(
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  await frame(); await frame();
  const t0 = performance.now();
  if (args.page === 'mirvo') el('startBtn').click();
  else addPictures(args.count, args.names);
  await frame();
  await frame();
  const t1 = performance.now();
  await Promise.all([...document.querySelectorAll(args.pictures)].map((i) => i.decode().catch(() => {})));
  const t2 = performance.now();
  return { firstFrameMs: t1 - t0, decodedMs: t2 - t0, pictures: document.querySelectorAll(args.pictures).length };
)JS";

int run_waiting() {
  auto window = mirvo::bench::open_window();
  WebKitWebView* view = window->view();
  const int reps = mirvo::bench::env_int("MIRVO_BENCH_WAITING_REPS", 5);
  const json names = picture_names(view);
  json out = json::object();
  for (int count : {30, 100}) {
    json runs = {{"mirvo", json::array()}, {"bare", json::array()}};
    for (int rep = 0; rep < reps; ++rep) {
      // Each repetition starts from a fresh page, so no picture has been decoded yet.
      mirvo::bench::load_page(view);
      must_run_with(view, kPutClass, {{"count", count}, {"start", false}});
      mirvo::bench::wait_for_host(view);
      json r = must_run_with(view, kTimeFirstDraw,
                             {{"page", "mirvo"}, {"pictures", "#waiting .balloonImg"}});
      if (r["pictures"].get<int>() != count) fail("the waiting area does not show the class");
      runs["mirvo"].push_back(r);

      mirvo::bench::load_page_html(view, kBareWaitingPage);
      r = must_run_with(
          view, kTimeFirstDraw,
          {{"page", "bare"}, {"count", count}, {"names", names}, {"pictures", "#w img"}});
      runs["bare"].push_back(r);
    }
    out[std::to_string(count)] = runs;
  }
  mirvo::bench::load_page(view);
  mirvo::bench::leave_empty_class(view);
  std::printf("%s\n", json{{"waiting", out}}.dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  mirvo::bench::prepare_bench_process(&argc, &argv);
  return mirvo::bench::run_mode(
      argc, argv,
      {{"flight", "[--software]", 0,
        [](const auto& args) { return run_flight(!args.empty() && args[0] == "--software"); }},
       {"waiting", "", 0, [](const auto&) { return run_waiting(); }}});
}
