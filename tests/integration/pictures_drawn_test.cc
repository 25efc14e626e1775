// Every balloon picture on the screen is drawn: the roster thumbnails, the picker cards, the
// waiting cards and the flying balloons, for a class of thirty, over several starts of the
// window on the same data directory.
//
// The check reads the pixels that the X server shows, not a snapshot that the web view
// paints afresh for the purpose: a picture that the view left undrawn stays undrawn only on
// the screen. Each picture's area is compared with the same area while the balloon pictures
// are hidden; a drawn picture changes a good part of it, an undrawn one changes nothing.
//
// A picture must be there in the first frame that shows its place, and the machine is kept
// busy meanwhile: on a slow or shared computer a picture decoded in the background shows as
// an empty box until its decode ends, seconds later when the processor is scarce.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/gobject_ptr.h"
#include "harness.h"

namespace mirvo::testing {
namespace {

constexpr int kStudents = 30;
// Starts after the one that builds the class.
constexpr int kRestarts = 2;
// Share of a picture's area that must differ from the same area with the pictures hidden.
// Every picture of the catalogue covers well over half of the area checked (the middle of
// its drawn box); an undrawn one covers none of it.
constexpr double kDrawnShare = 0.25;
// Busy threads per processor while the pictures are checked.
constexpr unsigned kLoadPerProcessor = 6;

// Keeps every processor busy for as long as it lives.
class CpuLoad {
 public:
  CpuLoad() {
    const unsigned count = kLoadPerProcessor * std::max(1U, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        volatile unsigned long spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
      });
    }
  }
  ~CpuLoad() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Script: the balloon pictures of one place that are wholly visible, each with the middle
// part of the box in which its picture is drawn, in page pixels. A picture fitted whole
// ("contain") is drawn in a box of its own proportions, centred in the element.
const char* kVisiblePictures = R"JS(
  const [selector, clipSelector] = args;
  const clip = clipSelector ? document.querySelector(clipSelector).getBoundingClientRect()
                            : {left: 0, top: 0, right: innerWidth, bottom: innerHeight};
  const found = [];
  document.querySelectorAll(selector).forEach((img) => {
    const r = img.getBoundingClientRect();
    if (r.width < 4 || r.left < clip.left || r.top < clip.top || r.right > clip.right ||
        r.bottom > clip.bottom) return;
    let {left, top, width, height} = r;
    if (getComputedStyle(img).objectFit === 'contain' && img.naturalWidth && img.naturalHeight) {
      const scale = Math.min(width / img.naturalWidth, height / img.naturalHeight);
      const w = img.naturalWidth * scale, h = img.naturalHeight * scale;
      left += (width - w) / 2; top += (height - h) / 2; width = w; height = h;
    }
    const card = img.closest('[data-id]');
    const row = img.closest('.student');
    found.push({
      picture: img.getAttribute('src'),
      who: card ? card.dataset.id
                 : row ? 'row ' + (Array.from(row.parentNode.children).indexOf(row) + 1) : 'card ' + found.length,
      loaded: img.complete && img.naturalWidth > 0,
      x: Math.round(left + width * 0.25), y: Math.round(top + height * 0.2),
      w: Math.round(width * 0.5), h: Math.round(height * 0.5),
    });
  });
  return found;
)JS";

const char* kPictureSelectors =
    ".balloonBtn img, .pickerCard img, #waiting img.balloonImg, .flying img.balloonImg";

struct Picture {
  std::string place;
  std::string picture;
  std::string who;
  int x = 0, y = 0, w = 0, h = 0;
};

class PicturesTest : public HostTest {
 protected:
  // The web view's area as the screen shows it.
  GObjectPtr<GdkPixbuf> screen() {
    GtkWidget* widget = GTK_WIDGET(view());
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int ox = 0, oy = 0, vx = 0, vy = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    gtk_widget_translate_coordinates(widget, top, 0, 0, &vx, &vy);
    return GObjectPtr<GdkPixbuf>(gdk_pixbuf_get_from_window(
        gdk_get_default_root_window(), ox + vx, oy + vy, gtk_widget_get_allocated_width(widget),
        gtk_widget_get_allocated_height(widget)));
  }

  // The screen once it shows the page with `css` applied. The same style sheet puts a small
  // mark of a new colour in the page's top left corner; the screen is read again until the
  // mark shows, so the picture is never one from before the change, however busy the
  // machine is.
  GObjectPtr<GdkPixbuf> screen_with(const std::string& css) {
    static const guchar kMarks[][3] = {{255, 0, 255}, {0, 255, 255}, {255, 255, 0}};
    const guchar* mark = kMarks[marks_++ % 3];
    eval_json(R"JS(
      let s = document.getElementById('screenMark');
      if (!s) { s = document.createElement('style'); s.id = 'screenMark'; document.head.appendChild(s); }
      s.textContent = args[0] + ` body::after { content: ''; position: fixed; left: 0; top: 0;
        width: 6px; height: 6px; z-index: 2147483647; background: rgb(${args[1]}); }`;
      return 0;
    )JS",
              {css, std::to_string(mark[0]) + "," + std::to_string(mark[1]) + "," +
                        std::to_string(mark[2])});
    GObjectPtr<GdkPixbuf> shot;
    const bool shown = wait_until(
        [&] {
          spin(50);
          gdk_display_sync(gdk_display_get_default());
          shot = screen();
          const guchar* px = pixel(shot.get(), 3, 3);
          return px[0] == mark[0] && px[1] == mark[1] && px[2] == mark[2];
        },
        60000);
    // A screen from before the change would compare pictures that are not there yet.
    EXPECT_TRUE(shown) << "the screen does not show the page's change";
    return shown ? std::move(shot) : GObjectPtr<GdkPixbuf>();
  }

  static const guchar* pixel(GdkPixbuf* picture, int x, int y) {
    return gdk_pixbuf_read_pixels(picture) +
           static_cast<std::ptrdiff_t>(y) * gdk_pixbuf_get_rowstride(picture) +
           static_cast<std::ptrdiff_t>(x) * gdk_pixbuf_get_n_channels(picture);
  }

  // Share of the pixels of the area whose colour differs clearly between two pictures.
  static double differing_share(GdkPixbuf* a, GdkPixbuf* b, const Picture& p) {
    const int width = gdk_pixbuf_get_width(a), height = gdk_pixbuf_get_height(a);
    long differing = 0, all = 0;
    for (int y = std::max(0, p.y); y < std::min(height, p.y + p.h); ++y) {
      for (int x = std::max(0, p.x); x < std::min(width, p.x + p.w); ++x) {
        const guchar* ca = pixel(a, x, y);
        const guchar* cb = pixel(b, x, y);
        int most = 0;
        for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(ca[c] - cb[c]));
        differing += most > 32 ? 1 : 0;
        ++all;
      }
    }
    return all == 0 ? 0.0 : static_cast<double>(differing) / static_cast<double>(all);
  }

  std::vector<Picture> visible(const std::string& place, const std::string& selector,
                               const std::string& clip = "") {
    const nlohmann::json found = eval_json(kVisiblePictures, {selector, clip});
    std::vector<Picture> pictures;
    if (!found.is_array()) return pictures;
    for (const auto& f : found) {
      EXPECT_TRUE(f["loaded"].get<bool>()) << place << ": " << f["picture"] << " is not loaded";
      pictures.push_back({place, f["picture"], f["who"], f["x"], f["y"], f["w"], f["h"]});
    }
    return pictures;
  }

  // The pictures among `pictures` that are not drawn in the first frame that shows them.
  std::vector<Picture> undrawn(const std::vector<Picture>& pictures) {
    const GObjectPtr<GdkPixbuf> shown = screen_with("");
    const GObjectPtr<GdkPixbuf> hidden =
        screen_with(std::string(kPictureSelectors) + " { visibility: hidden !important; }");
    eval_json("document.getElementById('screenMark').remove(); return 0;");
    if (!shown || !hidden) return {};
    std::vector<Picture> blank;
    for (const Picture& p : pictures) {
      const double share = differing_share(shown.get(), hidden.get(), p);
      if (share < kDrawnShare) {
        blank.push_back(p);
        keep(shown.get(), hidden.get(), p);
      }
      min_share_[p.place] = std::min(min_share_.count(p.place) ? min_share_[p.place] : 1.0, share);
    }
    return blank;
  }

  // Keeps the screen as shown and with the pictures hidden, for a look at what went wrong.
  void keep(GdkPixbuf* shown, GdkPixbuf* hidden, const Picture& p) {
    const char* dir = std::getenv("MIRVO_ARTIFACTS");
    const std::string base = std::string(dir != nullptr ? dir : g_get_tmp_dir()) + "/pictures";
    g_mkdir_with_parents(base.c_str(), 0755);
    const std::string name = base + "/" + p.place + "-" + std::to_string(start_);
    gdk_pixbuf_save(shown, (name + "-shown.png").c_str(), "png", nullptr, nullptr);
    gdk_pixbuf_save(hidden, (name + "-hidden.png").c_str(), "png", nullptr, nullptr);
  }

  void expect_drawn(const std::vector<Picture>& pictures, int start, size_t expected_count) {
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pictures.size(), expected_count) << pictures.front().place << " at start " << start;
    checked_ += static_cast<int>(pictures.size());
    for (const Picture& p : undrawn(pictures)) {
      ++blank_;
      ADD_FAILURE() << "start " << start << ": " << p.place << " picture " << p.picture
                    << " (student " << p.who << ") is not drawn";
      std::cout << "UNDRAWN start " << start << " " << p.place << " " << p.picture << std::endl;
    }
  }

  // Waits until every balloon picture in the page has loaded and may be shown.
  void wait_loaded() {
    ASSERT_TRUE(wait_until(
        [&] {
          // The page holds its balloon pictures back until all of them have arrived.
          const nlohmann::json r = eval_json(
              "return document.body.classList.contains('balloonsArrived') &&"
              " Array.from(document.querySelectorAll(args[0]))"
              ".every((i) => i.complete && i.naturalWidth > 0);",
              {kPictureSelectors});
          return r == true;
        },
        20000));
  }

  // The roster list scrolls; it is checked a window of rows at a time.
  void check_roster(int start) {
    std::set<std::string> seen;
    const int height = eval_json("return el('students').scrollHeight;").get<int>();
    for (int top = 0;; top += 200) {
      eval_json("el('students').scrollTop = args[0]; return 0;", {top});
      wait_loaded();
      std::vector<Picture> rows;
      for (const Picture& p : visible("roster", ".balloonBtn img", "#students")) {
        if (seen.insert(p.who).second) rows.push_back(p);
      }
      if (!rows.empty()) expect_drawn(rows, start, rows.size());
      if (top + 300 >= height) break;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kStudents))
        << "roster rows checked at start " << start;
    eval_json("el('students').scrollTop = 0; return 0;");
  }

  void check_picker(int start) {
    eval_json("openBalloonPicker(state.students[0].id); return 0;");
    wait_loaded();
    expect_drawn(visible("picker", ".pickerCard img"), start, 16);
    eval_json("closeBalloonPicker(); return 0;");
  }

  void check_waiting(int start) {
    eval_json("start(); return 0;");
    wait_loaded();
    expect_drawn(visible("waiting", "#waiting img.balloonImg"), start, kStudents);
  }

  // Every balloon is launched with a tap on its card. Once they have climbed, they are set
  // side by side, ten to a row, and the animation is held still while the screen is read.
  void check_flight(int start) {
    eval_json(
        "document.querySelectorAll('#waiting .balloon').forEach((c) => c.click()); return 0;");
    spin(3300);
    // The celebration of a whole class in the air covers the middle of the sky for a while.
    ASSERT_TRUE(wait_until(
        [&] {
          return eval_json(
                     "const c = document.getElementById('celebration');"
                     "return !c || c.classList.contains('hidden');") == true;
        },
        20000));
    eval_json(R"JS(
      let k = 0;
      for (const m of state.motion.values()) {
        m.x = 10 + (k % 10) * 124; m.y = 60 + Math.floor(k / 10) * 200; m.vx = 0; m.vy = 0; k++;
      }
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      window.heldFrame = window.requestAnimationFrame;
      window.requestAnimationFrame = () => 0;
      return 0;
    )JS");
    wait_loaded();
    expect_drawn(visible("flight", ".flying img.balloonImg"), start, kStudents);
    eval_json(
        "window.requestAnimationFrame = window.heldFrame; requestAnimationFrame(tick);"
        "resetFlights(); return 0;");
  }

  void check_every_place(int start) {
    start_ = start;
    wait_loaded();
    check_roster(start);
    check_picker(start);
    check_waiting(start);
    check_flight(start);
    // Back to the setup panel, as the edit button leaves it, for the next start.
    eval_json("el('editBtn').click(); return 0;");
  }

  int start_ = 0;
  int marks_ = 0;
  int checked_ = 0;
  int blank_ = 0;
  std::map<std::string, double> min_share_;
};

TEST_F(PicturesTest, EveryBalloonPictureIsDrawnInEveryPlaceOverSeveralStartsOnABusyMachine) {
  const CpuLoad load;
  eval_json(R"JS(
    for (let k = 1; k <= args[0]; k++) addStudent('Öğrenci ' + k);
    return state.students.length;
  )JS",
            {kStudents});
  check_every_place(0);
  for (int start = 1; start <= kRestarts; ++start) {
    close_window();
    open_window();
    ASSERT_EQ(eval_json("return state.students.length;"), kStudents);
    check_every_place(start);
  }
  std::cout << "pictures checked: " << checked_ << ", not drawn: " << blank_ << std::endl;
  for (const auto& [place, share] : min_share_) {
    std::cout << "least drawn share in " << place << ": " << share << std::endl;
  }
}

}  // namespace
}  // namespace mirvo::testing
