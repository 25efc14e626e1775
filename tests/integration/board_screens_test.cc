// The activity on a classroom board's screen: the window in full screen on the display this
// test runs on (1920 x 1080 at scale 1, or 3840 x 2160 with GDK_SCALE=2; see tests/
// CMakeLists.txt), thirty students waiting and then flying. Every card, picture and name tag
// must lie inside the screen, the cards must not overlap, and no ordinary name may be cut.
// Screenshots of the whole X screen are kept under $MIRVO_ARTIFACTS/board-screens for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "harness.h"

namespace mirvo::testing {
namespace {

constexpr int kStudents = 30;

class BoardScreensTest : public HostTest {
 protected:
  // The whole X screen, as a board shows it, in device pixels.
  void screenshot(const std::string& name) {
    const char* dir = std::getenv("MIRVO_ARTIFACTS");
    const std::string base = std::string(dir != nullptr ? dir : g_get_tmp_dir()) + "/board-screens";
    g_mkdir_with_parents(base.c_str(), 0755);
    const std::string path = base + "/" + label() + "-" + name + ".png";
    gchar* argv[] = {const_cast<gchar*>("import"), const_cast<gchar*>("-window"),
                     const_cast<gchar*>("root"), const_cast<gchar*>(path.c_str()), nullptr};
    gint status = 0;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                             nullptr, &status, nullptr));
    EXPECT_EQ(status, 0) << path;
  }

  static std::string label() {
    GdkMonitor* monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    return std::to_string(area.width * scale) + "x" + std::to_string(area.height * scale) +
           "-scale" + std::to_string(scale);
  }

  // Everything `selector` matches lies inside the page's viewport, and the boxes of
  // `selector` do not overlap one another; returns the number of elements checked.
  int check_inside_and_apart(const std::string& selector, bool apart) {
    const nlohmann::json r = eval_json(
        "const boxes = [...document.querySelectorAll('" + selector +
        "')].map((e) => e.getBoundingClientRect());"
        "const W = window.innerWidth, H = window.innerHeight;"
        "const outside = boxes.filter((b) => b.left < 0 || b.top < 0 || b.right > W + 0.5 ||"
        " b.bottom > H + 0.5).length;"
        "let overlaps = 0;"
        "for (let i = 0; i < boxes.length; i++) for (let j = i + 1; j < boxes.length; j++) {"
        " const a = boxes[i], b = boxes[j];"
        " if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 &&"
        " b.top < a.bottom - 0.5) overlaps++; }"
        "return {count: boxes.length, outside, overlaps};");
    EXPECT_EQ(r["outside"], 0) << selector << " outside the screen";
    if (apart) EXPECT_EQ(r["overlaps"], 0) << selector << " overlapping";
    return r["count"].get<int>();
  }

  // Waits for `frames` display frames of the page and returns their rate per second. On a
  // large screen drawn without a GPU a frame can take long, and a screenshot taken before
  // the frame that shows a change would show the screen before it.
  double frames_per_second(int frames) {
    const ScriptResult r =
        run_script(view(),
                   "const t0 = performance.now(); await new Promise((done) => { let k = " +
                       std::to_string(frames) +
                       "; const f = () => (--k > 0 ? requestAnimationFrame(f) : done());"
                       " requestAnimationFrame(f); });"
                       "return " +
                       std::to_string(frames) + " * 1000 / (performance.now() - t0);",
                   120000);
    EXPECT_TRUE(r.ok) << r.error;
    return r.ok ? r.value.get<double>() : 0;
  }

  // No name tag among `selector` is cut: its text fits its box.
  void check_names_whole(const std::string& selector) {
    const nlohmann::json cut = eval_json("return [...document.querySelectorAll('" + selector +
                                         "')].filter((e) => e.scrollWidth > e.clientWidth + 1)"
                                         ".map((e) => e.textContent);");
    EXPECT_EQ(cut, nlohmann::json::array()) << "name tags cut";
  }
};

TEST_F(BoardScreensTest, ThirtyStudentsWaitingAndFlyingFitTheBoard) {
  ASSERT_TRUE(go_full_screen()) << "full screen";
  const nlohmann::json view =
      eval_json("return [window.innerWidth, window.innerHeight, window.devicePixelRatio];");
  std::cout << label() << ": the page is " << view.dump() << " (CSS px, device pixel ratio)"
            << std::endl;
  EXPECT_EQ(view[0], 1920);
  EXPECT_EQ(view[1], 1080);

  eval_json("changeClass(() => replaceClass({className: '4-A', students: Array.from({length: " +
            std::to_string(kStudents) +
            "}, (_, i) => ({id: 's' + i, name: 'Öğrenci ' + (i + 1)}))}));"
            "start(); return true;");
  ASSERT_TRUE(wait_until(
      [&] {
        const ScriptResult r = js(
            "return document.body.classList.contains('balloonsArrived') &&"
            " [...document.querySelectorAll('#waiting img.balloonImg')].every((i) => i.complete);");
        return r.ok && r.value == true;
      },
      30000));
  frames_per_second(3);
  spin(1000);
  EXPECT_EQ(check_inside_and_apart("#waiting .balloon", true), kStudents);
  check_inside_and_apart("#waiting .balloon .name", true);
  check_names_whole("#waiting .balloon .name");
  const nlohmann::json tag = eval_json(
      "const n = document.querySelector('#waiting .balloon .name');"
      "return [parseFloat(getComputedStyle(n).fontSize), n.getBoundingClientRect().height,"
      " document.querySelector('#waiting .balloon').getBoundingClientRect().width];");
  std::cout << label() << ": waiting card " << tag[2] << " CSS px wide, name tag font " << tag[0]
            << " CSS px, tag " << tag[1] << " CSS px tall" << std::endl;
  screenshot("waiting");

  // Every balloon launched; after the climb they drift in the upper sky. How fast they
  // climb on the screen depends on the frame rate, which is printed: without a GPU, a large
  // screen is drawn slowly, and the balloons are given the time to get there.
  eval_json(
      "document.querySelectorAll('#waiting .balloon').forEach((c) => c.click()); return true;");
  std::cout << label() << ": " << frames_per_second(30)
            << " frames per second with 30 balloons climbing (software GL)" << std::endl;
  EXPECT_TRUE(wait_until(
      [&] {
        const ScriptResult r =
            js("return [...document.querySelectorAll('.flying')].every((f) =>"
               " f.getBoundingClientRect().top < window.innerHeight * 0.6);");
        return r.ok && r.value == true;
      },
      60000))
      << "the balloons reach the upper sky";
  frames_per_second(3);
  spin(1000);
  EXPECT_EQ(check_inside_and_apart(".flying", false), kStudents);
  check_inside_and_apart(".flying .name", false);
  check_names_whole(".flying .name");
  screenshot("flying");
}

}  // namespace
}  // namespace mirvo::testing
