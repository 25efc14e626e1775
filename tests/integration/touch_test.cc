// Fingers on the real window: GDK touch events, as a touch screen's driver makes them, delivered
// to the web view. Taps on waiting cards, double taps on flying balloons, several fingers at
// once, drags, pinches, long presses, and the buttons of the toolbar and the setup panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "harness.h"
#include "touch_screen.h"

namespace mirvo::testing {
namespace {

using Point = std::pair<double, double>;

// Records, in the page, every click, double-click, wheel turn and context menu request, with
// the id or class of the element that received it.
const char* kInstallInputLog = R"JS(
  window.__seen = [];
  for (const type of ['click', 'dblclick', 'wheel', 'contextmenu']) {
    document.addEventListener(type, (e) => {
      const t = e.target instanceof Element ? e.target.closest('[id], .balloon, .flying') : null;
      window.__seen.push(type + ':' + (t ? t.id || t.className : String(e.target)));
    }, true);
  }
  return true;
)JS";

// Whatever would show that a finger scrolled, zoomed or selected something.
const char* kStillness = R"JS(
  const sel = getSelection();
  const scrolled = [document.scrollingElement, document.body, el('app'), el('sky'), el('waiting'), el('setup')]
    .filter((e) => e.scrollTop !== 0 || e.scrollLeft !== 0).map((e) => e.id || e.tagName);
  return {selection: sel.toString(), collapsed: sel.rangeCount === 0 || sel.isCollapsed, scrolled,
          zoom: visualViewport.scale, pan: [visualViewport.offsetLeft, visualViewport.offsetTop]};
)JS";

const nlohmann::json kStill = {{"selection", ""},
                               {"collapsed", true},
                               {"scrolled", nlohmann::json::array()},
                               {"zoom", 1},
                               {"pan", {0, 0}}};

class TouchTest : public TouchHostTest {
 protected:
  // Types the class in through the page's own handlers and starts it with a finger.
  void start_class(int n) {
    ASSERT_EQ(
        eval_json("for (let i = 1; i <= " + std::to_string(n) +
                  "; i++) { el('studentName').value = 'Öğrenci ' + i;"
                  " el('studentName').dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', "
                  "bubbles: true})); }"
                  " return state.students.length;"),
        n);
    tap(centre("#startBtn"));
    ASSERT_TRUE(
        wait_for("el('setup').classList.contains('hidden') && document.querySelectorAll('#waiting "
                 ".balloon').length === " +
                 std::to_string(n)));
    ASSERT_EQ(eval_json(kInstallInputLog), true);
  }

  Point point(const nlohmann::json& p) {
    EXPECT_TRUE(p.is_array() && p.size() == 2) << p;
    if (!p.is_array() || p.size() != 2) return {-1, -1};
    return {p[0].get<double>(), p[1].get<double>()};
  }

  // The middle of the first element matching `selector`.
  Point centre(const std::string& selector) {
    return point(eval_json(
        "const r = document.querySelector('" + selector +
        "').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];"));
  }

  // A point on the picture of the card of the student at `index` (from 0) in the class list.
  Point card(int index) {
    return point(
        eval_json("const id = state.students[" + std::to_string(index) +
                  "].id; const c = [...document.querySelectorAll('#waiting "
                  ".balloon')].find((x) => x.dataset.id === id);"
                  " if (!c) return null; const r = c.getBoundingClientRect(); return [r.left + "
                  "r.width / 2, r.top + r.height / 3];"));
  }

  // A point on the picture of the flying balloon of the student at `index`, in the part of it
  // that lies above the waiting area (which is drawn over flying balloons), once that part is
  // at least 50 px high. The balloon keeps moving, by at most 0.12 px/ms sideways.
  Point balloon_in_sky(int index) {
    const std::string picture = "state.motion.get(state.students[" + std::to_string(index) +
                                "].id).el.querySelector('.balloonImgWrap').getBoundingClientRect()";
    const std::string top = "el('waiting').getBoundingClientRect().top";
    EXPECT_TRUE(wait_for("(" + picture + ").top < " + top + " - 50", 8000));
    return point(eval_json("const r = " + picture + "; const low = Math.min(r.bottom, " + top +
                           "); return [r.left + r.width / 2, (r.top + low) / 2];"));
  }

  nlohmann::json flying() {
    return eval_json(
        "return [...state.flying].map((id) => state.students.findIndex((s) => s.id === id));");
  }
  nlohmann::json waiting() {
    return eval_json(
        "return [...document.querySelectorAll('#waiting .balloon')].map((c) => "
        "state.students.findIndex((s) => s.id === c.dataset.id));");
  }
  nlohmann::json seen() { return eval_json("return window.__seen.splice(0);"); }

  void tap(Point at, int finger = 1) {
    touch_->down(finger, at.first, at.second);
    spin(60);
    touch_->up(finger);
    spin(150);
  }

  // Presses and releases mouse button `button` at a point of the view, as the X server's
  // pointer would: one GDK button press and one release, with a turn of the main loop between.
  void mouse_click(guint button, Point at) {
    GtkWidget* widget = GTK_WIDGET(view());
    GdkWindow* gdk = gtk_widget_get_window(widget);
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    const double x = at.first + (gtk_widget_get_has_window(widget) ? 0 : a.x);
    const double y = at.second + (gtk_widget_get_has_window(widget) ? 0 : a.y);
    int root_x = 0;
    int root_y = 0;
    gdk_window_get_root_coords(gdk, 0, 0, &root_x, &root_y);
    for (const GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      const auto time = static_cast<guint32>(g_get_monotonic_time() / 1000);
      if (type == GDK_MOTION_NOTIFY) {
        event->motion.window = GDK_WINDOW(g_object_ref(gdk));
        event->motion.time = time;
        event->motion.x = x;
        event->motion.y = y;
        event->motion.x_root = root_x + x;
        event->motion.y_root = root_y + y;
      } else {
        event->button.window = GDK_WINDOW(g_object_ref(gdk));
        event->button.time = time;
        event->button.x = x;
        event->button.y = y;
        event->button.x_root = root_x + x;
        event->button.y_root = root_y + y;
        event->button.button = button;
        event->button.state = type == GDK_BUTTON_RELEASE ? (GDK_BUTTON1_MASK << (button - 1)) : 0;
      }
      gdk_event_set_device(event, pointer);
      gdk_event_set_source_device(event, pointer);
      gdk_event_set_screen(event, gtk_widget_get_screen(widget));
      gtk_main_do_event(event);
      gdk_event_free(event);
      spin(40);
    }
  }

  // Keeps what the X server shows of the window as `name` (a PNG) among the test artifacts,
  // for a look at the real drawing.
  void save_screenshot(const std::string& name) {
    const char* dir = std::getenv("MIRVO_ARTIFACTS");
    const std::string base = std::string(dir != nullptr ? dir : g_get_tmp_dir()) + "/touch";
    g_mkdir_with_parents(base.c_str(), 0755);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window()));
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk),
                                                 gdk_window_get_height(gdk));
    ASSERT_NE(shot, nullptr);
    GError* raw = nullptr;
    EXPECT_TRUE(gdk_pixbuf_save(shot, (base + "/" + name).c_str(), "png", &raw, nullptr))
        << name << ": " << (raw != nullptr ? raw->message : "?");
    if (raw != nullptr) g_error_free(raw);
    g_object_unref(shot);
  }
};

TEST_F(TouchTest, TapOnAWaitingCardLaunchesItAndNothingElse) {
  start_class(5);
  // The middle card: the cards beside it close up under the finger once it has gone.
  tap(card(2));
  ASSERT_TRUE(wait_for("state.flying.size > 0"));
  spin(400);
  EXPECT_EQ(flying(), nlohmann::json({2}));
  EXPECT_EQ(waiting(), nlohmann::json({0, 1, 3, 4}));
  EXPECT_EQ(seen(), nlohmann::json({"click:balloon"}));
  tap(card(4));
  ASSERT_TRUE(wait_for("state.flying.size === 2"));
  EXPECT_EQ(flying(), nlohmann::json({2, 4}));
  EXPECT_EQ(eval_json(kStillness), kStill);
}

// A board with no mouse and no keyboard: a finger on a button or on a card is the gesture
// that lets the page's sounds play, as a click or a key is on a desktop.
TEST_F(TouchTest, AFingerIsTheGestureThatLetsSoundPlay) {
  start_class(3);
  EXPECT_EQ(eval_json("return sound.on && sound.gesture;"), true) << "the start button by touch";
  // As after a reload of the page on the activity screen: no gesture seen yet.
  ASSERT_EQ(eval_json("sound.gesture = false; return true;"), true);
  tap(card(1));
  ASSERT_TRUE(wait_for("state.flying.size === 1"));
  EXPECT_EQ(eval_json("return sound.gesture;"), true) << "a tap on a card";
}

TEST_F(TouchTest, FingersOnTwoCardsAtTheSameMomentLaunchBoth) {
  start_class(5);
  const Point a = card(1);
  const Point b = card(3);
  touch_->down(1, a.first, a.second);
  touch_->down(2, b.first, b.second);
  spin(60);
  touch_->up(1);
  touch_->up(2);
  ASSERT_TRUE(wait_for("state.flying.size === 2")) << flying();
  spin(300);
  EXPECT_EQ(flying(), nlohmann::json({1, 3}));
  EXPECT_EQ(waiting(), nlohmann::json({0, 2, 4}));
  // Two lifted in the other order, one going down while the other is already down.
  const Point c = card(0);
  const Point d = card(4);
  touch_->down(1, c.first, c.second);
  spin(40);
  touch_->down(2, d.first, d.second);
  spin(40);
  touch_->up(2);
  spin(20);
  touch_->up(1);
  ASSERT_TRUE(wait_for("state.flying.size === 4")) << flying();
  EXPECT_EQ(flying(), nlohmann::json({1, 3, 4, 0}));
}

TEST_F(TouchTest, DoubleTapOnAFlyingBalloonBringsItBackAndASingleTapDoesNot) {
  start_class(3);
  tap(card(1));
  ASSERT_TRUE(wait_for("state.flying.size === 1"));
  const Point once = balloon_in_sky(1);
  seen();
  tap(once);
  spin(700);
  EXPECT_EQ(flying(), nlohmann::json({1})) << "a single tap brought the balloon back";

  const Point twice = balloon_in_sky(1);
  ASSERT_EQ(
      eval_json(
          "window.__ends = []; document.addEventListener('touchend', (e) => window.__ends.push("
          "[Math.round(performance.now()), Math.round(e.timeStamp), e.target.className]), true); "
          "return true;"),
      true);
  touch_->down(1, twice.first, twice.second);
  spin(40);
  touch_->up(1);
  spin(90);
  touch_->down(1, twice.first, twice.second);
  spin(40);
  touch_->up(1);
  ASSERT_TRUE(wait_for("state.flying.size === 0"))
      << "a double tap left the balloon up; the taps' ends (page clock, event time, target): "
      << eval_json("return window.__ends;");
  spin(400);
  EXPECT_EQ(waiting(), nlohmann::json({0, 1, 2}));
  // One double-click, made by the page, and no click of the web view's reached anything.
  EXPECT_EQ(seen(), nlohmann::json({"dblclick:flying"}));
}

// Some boards' touch services hold each touch until the finger lifts and then replay it: its
// begin and its end reach the view back to back, with no turn of the main loop between them.
TEST_F(TouchTest, TapsReplayedAtTheLiftLaunchACardAndADoubleTapBringsABalloonBack) {
  start_class(3);
  const Point c = card(1);
  touch_->down(1, c.first, c.second);
  touch_->up(1);
  ASSERT_TRUE(wait_for("state.flying.size === 1"));
  spin(400);
  EXPECT_EQ(flying(), nlohmann::json({1}));
  EXPECT_EQ(waiting(), nlohmann::json({0, 2}));
  EXPECT_EQ(seen(), nlohmann::json({"click:balloon"}));

  const Point b = balloon_in_sky(1);
  seen();
  ASSERT_EQ(
      eval_json(
          "window.__ends = []; document.addEventListener('touchend', (e) => window.__ends.push("
          "[Math.round(performance.now()), e.target.className]), true); return true;"),
      true);
  for (int k = 0; k < 2; k++) {
    touch_->down(1, b.first, b.second);
    touch_->up(1);
    spin(50);
  }
  ASSERT_TRUE(wait_for("state.flying.size === 0"))
      << "two replayed taps left the balloon up; their ends (page clock, target): "
      << eval_json("return window.__ends;");
  spin(400);
  EXPECT_EQ(waiting(), nlohmann::json({0, 1, 2}));
  EXPECT_EQ(seen(), nlohmann::json({"dblclick:flying"}));
  EXPECT_EQ(eval_json("return [...moments.absent];"), nlohmann::json::array());
  EXPECT_EQ(eval_json(kStillness), kStill);
}

TEST_F(TouchTest, AFingerDraggedAcrossTheBoardScrollsSelectsAndLaunchesNothing) {
  start_class(6);
  struct Drag {
    const char* name;
    Point from;
    Point to;
  };
  const Drag drags[] = {
      {"card to card along the row", card(0), card(4)},
      {"card up into the sky", card(2), {640, 150}},
      {"sky down through the waiting area", {300, 150}, {900, 780}},
      {"along the name tags", centre("#waiting .name"), {1230, 770}},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.name);
    touch_->down(1, d.from.first, d.from.second);
    touch_->slide(1, d.to.first, d.to.second, 20, 16, spin);
    touch_->up(1);
    spin(300);
    EXPECT_EQ(flying(), nlohmann::json::array());
    EXPECT_EQ(eval_json(kStillness), kStill);
    // The web view may turn the start of a drag into wheel turns before the page's claim on
    // the finger reaches it; nothing on the board scrolls by the wheel (checked above).
    nlohmann::json acted = nlohmann::json::array();
    for (const auto& e : seen()) {
      if (e.get<std::string>().rfind("wheel:", 0) != 0) acted.push_back(e);
    }
    EXPECT_EQ(acted, nlohmann::json::array());
  }
}

TEST_F(TouchTest, APinchZoomsNeitherTheSetupPanelNorTheBoard) {
  auto pinch = [&](Point a, Point b, double spread) {
    touch_->down(1, a.first, a.second);
    touch_->down(2, b.first, b.second);
    for (int i = 1; i <= 20; i++) {
      touch_->move(1, a.first - spread * i / 20, a.second - spread * i / 40);
      touch_->move(2, b.first + spread * i / 20, b.second + spread * i / 40);
      spin(16);
    }
    touch_->up(1);
    touch_->up(2);
    spin(500);
  };
  pinch({560, 400}, {720, 400}, 250);
  EXPECT_EQ(eval_json(kStillness), kStill) << "pinch on the setup panel";
  start_class(4);
  pinch({560, 250}, {720, 250}, 300);
  EXPECT_EQ(eval_json(kStillness), kStill) << "pinch on the sky";
  pinch(card(0), card(2), 200);
  EXPECT_EQ(eval_json(kStillness), kStill) << "pinch from two cards";
  EXPECT_EQ(flying(), nlohmann::json::array());
  EXPECT_EQ(webkit_web_view_get_zoom_level(view()), 1.0);
}

// Visible windows of the process other than the main window: a context menu, a dialog.
int shown_windows(GtkWindow* main) {
  int shown = 0;
  GList* list = gtk_window_list_toplevels();
  for (GList* l = list; l != nullptr; l = l->next) {
    if (l->data != main && gtk_widget_get_visible(GTK_WIDGET(l->data))) shown++;
  }
  g_list_free(list);
  return shown;
}

TEST_F(TouchTest, ALongPressElsewhereOpensNoMenuAndSelectsNothing) {
  start_class(3);
  tap(card(0));
  const Point places[] = {{640, 200}, {40, 700}, balloon_in_sky(0)};
  seen();
  for (const Point& p : places) {
    touch_->down(1, p.first, p.second);
    spin(1500);
    EXPECT_EQ(shown_windows(window()), 0)
        << "a menu opened under a long press at " << p.first << "," << p.second;
    touch_->up(1);
    spin(300);
    EXPECT_EQ(eval_json(kStillness), kStill);
  }
  EXPECT_EQ(flying(), nlohmann::json({0}));
  EXPECT_EQ(seen(), nlohmann::json::array());
}

TEST_F(TouchTest, ALongPressOnACardMarksItAbsentAndAnotherMarksItPresent) {
  start_class(3);
  const std::string absent =
      "document.querySelector('#waiting .balloon[data-id=\"' + state.students[1].id + "
      "'\"]').classList.contains('absent')";
  for (const bool want : {true, false}) {
    SCOPED_TRACE(want ? "marking" : "unmarking");
    const Point p = card(1);
    touch_->down(1, p.first, p.second);
    spin(1000);
    EXPECT_EQ(shown_windows(window()), 0);
    touch_->up(1);
    spin(400);
    EXPECT_EQ(eval_json("return " + absent + ";"), want);
    EXPECT_EQ(flying(), nlohmann::json::array()) << "the long press launched the balloon";
    EXPECT_EQ(eval_json(kStillness), kStill);
  }
  // A short tap still launches.
  tap(card(1));
  ASSERT_TRUE(wait_for("state.flying.size === 1"));
  EXPECT_EQ(flying(), nlohmann::json({1}));
}

TEST_F(TouchTest, ARightClickOnAWaitingCardMarksItAbsentAndAnotherMarksItPresent) {
  start_class(3);
  tap(card(0));
  ASSERT_TRUE(wait_for("state.flying.size === 1"));
  seen();
  const std::string absent =
      "return [...moments.absent].map((id) => state.students.findIndex((s) => s.id === id));";
  for (const bool want : {true, false}) {
    SCOPED_TRACE(want ? "marking" : "unmarking");
    mouse_click(3, card(1));
    spin(300);
    EXPECT_EQ(shown_windows(window()), 0) << "a menu opened";
    EXPECT_EQ(eval_json(absent), want ? nlohmann::json({1}) : nlohmann::json::array());
    EXPECT_EQ(
        eval_json(
            "return document.querySelectorAll('#waiting .balloon.absent .absentTag').length;"),
        want ? 1 : 0);
    if (want) save_screenshot("right-click-absent.png");
  }
  // On a flying balloon and on the open sky a right-click does nothing.
  mouse_click(3, balloon_in_sky(0));
  // A point of the open sky well away from the balloon, which drifts by at most 0.12 px/ms.
  mouse_click(3, point(eval_json(
                     "const r = state.motion.get(state.students[0].id).el.getBoundingClientRect();"
                     " return [r.left > 600 ? 200 : 1000, 250];")));
  spin(300);
  EXPECT_EQ(shown_windows(window()), 0) << "a menu opened";
  EXPECT_EQ(eval_json(absent), nlohmann::json::array());
  EXPECT_EQ(eval_json("return state.flying.has(state.students[0].id) && state.flying.size === 1;"),
            true)
      << "a right-click launched a card or brought the balloon back";
  // The view asked four times for a menu, and no right-click made a click. The card's class
  // says whether it was absent when its request came, before or after the change.
  nlohmann::json asked = seen();
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, nlohmann::json({"contextmenu:balloon", "contextmenu:balloon absent",
                                   "contextmenu:flying", "contextmenu:sky"}));
  // The right-clicks left nothing behind: a tap on the card launches it.
  tap(card(1));
  ASSERT_TRUE(wait_for("state.flying.size === 2"));
  EXPECT_EQ(flying(), nlohmann::json({0, 1}));
}

TEST_F(TouchTest, ToolbarButtonsWorkByTouch) {
  start_class(4);
  tap(card(0));
  tap(card(2));
  ASSERT_TRUE(wait_for("state.flying.size === 2"));
  tap(centre("#resetBtn"));
  ASSERT_TRUE(wait_for("state.flying.size === 0"));
  EXPECT_EQ(waiting(), nlohmann::json({0, 1, 2, 3}));

  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window()));
  tap(centre("#fullBtn"));
  EXPECT_TRUE(wait_until([&] {
    return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  })) << "the full-screen button did not switch the window";
  spin(500);
  const Point full = centre("#fullBtn");
  tap(full);
  EXPECT_TRUE(wait_until([&] {
    return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) == 0;
  })) << full.first
      << "," << full.second << " "
      << eval_json("return [innerWidth, innerHeight, el('fullBtn').innerHTML.length];") << seen();
  spin(500);

  tap(card(1));
  ASSERT_TRUE(wait_for("state.flying.size === 1"));
  tap(centre("#editBtn"));
  ASSERT_TRUE(wait_for("!el('setup').classList.contains('hidden')"));
  EXPECT_EQ(flying(), nlohmann::json::array());
}

TEST_F(TouchTest, SetupPanelButtonsWorkByTouch) {
  ASSERT_EQ(eval_json(kInstallInputLog), true);
  ASSERT_EQ(eval_json("el('studentName').value = 'Ayşe'; return true;"), true);
  tap(centre("#addStudent"));
  ASSERT_TRUE(wait_for("state.students.length === 1"));
  ASSERT_EQ(eval_json("el('studentName').value = 'Mert'; return true;"), true);
  tap(centre("#addStudent"));
  ASSERT_TRUE(wait_for("state.students.length === 2"));

  tap(centre("#students .student:nth-child(2) .balloonBtn"));
  ASSERT_TRUE(wait_for("!el('balloonPicker').classList.contains('hidden')"));
  tap(centre("#pickerGrid .pickerCard:nth-child(5)"));
  ASSERT_TRUE(wait_for("el('balloonPicker').classList.contains('hidden')"));
  EXPECT_EQ(eval_json("return state.students[1].balloon;"), "balon12");
  tap(centre("#students .student:nth-child(1) .balloonBtn"));
  ASSERT_TRUE(wait_for("!el('balloonPicker').classList.contains('hidden')"));
  tap(centre("#pickerCloseBtn"));
  ASSERT_TRUE(wait_for("el('balloonPicker').classList.contains('hidden')"));

  // The buttons that open a file chooser or the save dialog: each opens a window of the host.
  for (const char* button :
       {"#students .student:nth-child(1) .photoBtn", "#importBtn", "#exportBtn"}) {
    SCOPED_TRACE(button);
    tap(centre(button));
    EXPECT_TRUE(wait_until([&] { return !other_toplevels(window()).empty(); }));
    spin(500);
    for (GtkWindow* w : other_toplevels(window())) {
      if (GTK_IS_DIALOG(w)) {
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
      } else {
        gtk_widget_destroy(GTK_WIDGET(w));
      }
    }
    spin(300);
  }

  tap(centre("#students .student:nth-child(1) .del"));
  ASSERT_TRUE(wait_for("state.students.length === 1"));
  EXPECT_EQ(eval_json("return el('counter').textContent;"), "1 öğrenci");
  tap(centre("#clearBtn"));
  ASSERT_TRUE(wait_for("state.students.length === 0"));
  tap(centre("#startBtn"));
  ASSERT_TRUE(wait_for("el('setup').classList.contains('hidden')"));
  EXPECT_EQ(eval_json(kStillness), kStill);
}

}  // namespace
}  // namespace mirvo::testing
