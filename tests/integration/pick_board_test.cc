// Kim? on a classroom board's screen: the window in full screen on a display of 1920 x 1080
// (see tests/CMakeLists.txt), a class of thirty, and a teacher's fingers on 🎯, "+1", "Geri al"
// and "🎯 Hangi grup?" (GDK touch events, as a touch screen's driver makes them). WebKitGTK
// must draw three cards and today's list, then six, then a group's card, readable, whole and
// apart, with the buttons of the banner working under a finger and leaving it open.
// Screenshots of the window are kept under $MIRVO_ARTIFACTS/pick-board for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "harness.h"
#include "touch_screen.h"

namespace mirvo::testing {
namespace {

using Point = std::pair<double, double>;

// Thirty names of a Turkish class list, some long, with the letters that need room above.
const char* kClass = R"JS(
  const names = ['Ayşe', 'Mehmet', 'Zeynep', 'Mustafa', 'Elif', 'Ahmet', 'Öykü', 'Çağan', 'İrem',
    'Şule', 'Ümit', 'Defne', 'Emir', 'Ecrin', 'Yusuf', 'Nehir', 'Kerem', 'Duru', 'Göktuğ', 'Ada',
    'Ömer Faruk', 'Hiranur', 'Alperen', 'Ecem', 'Berat', 'Zehra', 'Miraç', 'Asel', 'Eymen', 'Lina'];
  changeClass(() => replaceClass({className: '4-A',
    students: names.map((name, i) => ({id: 's' + i, name}))}));
  start();
  return state.students.length;
)JS";

// The banner as WebKitGTK lays it out: its cards' names (font size, height, whether whole),
// and the boxes of its cards, its visible buttons and today's list, which must lie on the
// screen and apart from one another and from the toolbar.
const char* kBannerLook = R"JS(
  const r = (n) => { const b = n.getBoundingClientRect(); return {l: b.left, t: b.top, r: b.right, b: b.bottom}; };
  const banner = el('pickBanner');
  const names = [...banner.querySelectorAll('.pickCard .pickName')].map((n) => ({
    text: n.textContent, font: parseFloat(getComputedStyle(n).fontSize),
    height: n.getBoundingClientRect().height, whole: n.scrollWidth <= n.clientWidth + 1}));
  const parts = [...banner.querySelectorAll('.pickCard, .pickAction, .pickTodayBox')]
    .filter((n) => n.getClientRects().length > 0).map(r);
  const toolbar = [...document.querySelectorAll('.toolbar button')].map(r);
  const overlap = (a, b) => a.l < b.r - 0.5 && b.l < a.r - 0.5 && a.t < b.b - 0.5 && b.t < a.b - 0.5;
  let overlaps = 0;
  let outside = 0;
  parts.forEach((a, i) => {
    if (a.l < 0 || a.t < 0 || a.r > innerWidth + 0.5 || a.b > innerHeight + 0.5) outside++;
    for (const b of parts.slice(i + 1)) if (overlap(a, b)) overlaps++;
    for (const b of toolbar) if (overlap(a, b)) overlaps++;
  });
  return {names, ids: [...banner.querySelectorAll('.pickCard')].map((c) => c.dataset.id || null),
    today: document.querySelectorAll('#pickToday .pickTodayItem').length, overlaps, outside,
    shown: !banner.classList.contains('hidden')};
)JS";

class PickBoardTest : public TouchHostTest {
 protected:
  // The middle of the `index`-th element (from 0) matching `selector`.
  Point centre(const std::string& selector, int index = 0) {
    const nlohmann::json p = eval_json(
        "const n = document.querySelectorAll(args.selector)[args.index]; if (!n) return null;"
        " const r = n.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / "
        "2];",
        {{"selector", selector}, {"index", index}});
    EXPECT_TRUE(p.is_array()) << selector << " " << index;
    return p.is_array() ? Point{p[0].get<double>(), p[1].get<double>()} : Point{-1, -1};
  }

  void tap(Point at) {
    touch_->down(1, at.first, at.second);
    spin(60);
    touch_->up(1);
    spin(150);
  }

  // A finger on `selector`, then the wait until the roll it starts has landed.
  void tap_and_settle(const std::string& selector) {
    tap(centre(selector));
    EXPECT_TRUE(wait_for("el('pickBanner').classList.contains('settled')")) << selector;
  }

  // The whole X screen, as the board shows it, kept as `name`.png.
  void screenshot(const std::string& name) {
    // The card that has just landed pops in for 0.35 s.
    spin(600);
    frames(3);
    const char* dir = std::getenv("MIRVO_ARTIFACTS");
    const std::string base = std::string(dir != nullptr ? dir : g_get_tmp_dir()) + "/pick-board";
    g_mkdir_with_parents(base.c_str(), 0755);
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                 gdk_window_get_height(root));
    ASSERT_NE(shot, nullptr);
    GError* raw = nullptr;
    EXPECT_TRUE(gdk_pixbuf_save(shot, (base + "/" + name + ".png").c_str(), "png", &raw, nullptr))
        << name << ": " << (raw != nullptr ? raw->message : "?");
    if (raw != nullptr) g_error_free(raw);
    g_object_unref(shot);
  }

  // Waits for `n` display frames of the page, so that a screenshot shows the latest change.
  void frames(int n) {
    const ScriptResult r = js("await new Promise((done) => { let k = " + std::to_string(n) +
                              "; const f = () => (--k > 0 ? requestAnimationFrame(f) : done());"
                              " requestAnimationFrame(f); }); return true;");
    EXPECT_TRUE(r.ok) << r.error;
  }

  // The look of the banner with `count` cards: every card settled and distinct, names at least
  // `least` CSS px and whole, nothing of it off the screen or over another part.
  void expect_banner(size_t count, double least, int today) {
    const nlohmann::json look = eval_json(kBannerLook);
    ASSERT_TRUE(look.is_object());
    EXPECT_TRUE(look["shown"].get<bool>());
    ASSERT_EQ(look["names"].size(), count) << look.dump();
    std::set<std::string> ids;
    for (const auto& id : look["ids"]) {
      ASSERT_TRUE(id.is_string()) << look.dump();
      ids.insert(id.get<std::string>());
    }
    EXPECT_EQ(ids.size(), count) << "distinct children";
    for (const auto& n : look["names"]) {
      EXPECT_GE(n["font"].get<double>(), least) << n.dump();
      EXPECT_GE(n["height"].get<double>(), least) << n.dump();
      EXPECT_TRUE(n["whole"].get<bool>()) << n.dump();
    }
    EXPECT_EQ(look["overlaps"], 0) << look.dump();
    EXPECT_EQ(look["outside"], 0) << look.dump();
    EXPECT_EQ(look["today"], today);
  }
};

TEST_F(PickBoardTest, ThreeCardsSixCardsAndAGroupUnderATeachersFingers) {
  ASSERT_TRUE(go_full_screen()) << "full screen";
  ASSERT_EQ(eval_json("return [innerWidth, innerHeight];"), nlohmann::json::array({1920, 1080}));
  ASSERT_EQ(eval_json(kClass), 30);
  ASSERT_TRUE(wait_for(
      "document.body.classList.contains('balloonsArrived') &&"
      " [...document.querySelectorAll('#waiting img.balloonImg')].every((i) => i.complete)",
      30000));

  // Five picks earlier in the lesson, each closed by a finger on its card.
  for (int k = 0; k < 5; k++) {
    tap_and_settle("#pickBtn");
    tap(centre("#pickBanner .pickCard"));
    ASSERT_TRUE(wait_for("el('pickBanner').classList.contains('hidden')")) << "pick " << k;
  }
  // A pick and two more beside it.
  tap_and_settle("#pickBtn");
  tap_and_settle("#pickMore");
  tap_and_settle("#pickMore");
  expect_banner(3, 46, 8);
  screenshot("three-cards");

  // Geri al under a finger takes the third back; +1 three times more makes six.
  tap(centre("#pickUndo"));
  expect_banner(2, 46, 7);
  for (int k = 0; k < 4; k++) tap_and_settle("#pickMore");
  expect_banner(6, 32, 11);
  EXPECT_EQ(eval_json("return el('pickMore').getClientRects().length;"), 0) << "+1 after six";
  screenshot("six-cards");

  // Groups drawn, and a group's turn from the groups' panel.
  tap(centre("#pickBanner .pickCard"));
  tap(centre("#groupBtn"));
  tap(centre("#groupPanel [data-groups=\"3\"]"));
  ASSERT_TRUE(wait_for("groups.list.length === 3"));
  tap(centre("#groupBtn"));
  tap_and_settle("#groupPick");
  const nlohmann::json group = eval_json(
      "const g = document.querySelector('#pickBanner .pickGroupCard'); const b = "
      "g.getBoundingClientRect();"
      " return {group: Number(g.dataset.group), members: "
      "g.querySelectorAll('.pickGroupMember').length,"
      " size: groups.list[Number(g.dataset.group) - 1].length,"
      " name: parseFloat(getComputedStyle(g.querySelector('.pickGroupName')).fontSize),"
      " inside: b.left >= 0 && b.right <= innerWidth && b.top >= 0 && b.bottom <= innerHeight,"
      " cut: [...g.querySelectorAll('.pickGroupMember')].filter((m) => m.scrollWidth > "
      "m.clientWidth + 1).length};");
  EXPECT_GE(group["group"].get<int>(), 1) << group.dump();
  EXPECT_EQ(group["members"], group["size"]) << group.dump();
  EXPECT_GE(group["name"].get<double>(), 46) << group.dump();
  EXPECT_EQ(group["inside"], true) << group.dump();
  EXPECT_EQ(group["cut"], 0) << group.dump();
  screenshot("group");
}

}  // namespace
}  // namespace mirvo::testing
