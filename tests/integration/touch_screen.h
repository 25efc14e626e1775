// A touch screen for the integration tests: fingers put down, moved and lifted on a widget
// become the GDK touch events that a touch screen's driver produces, handed to GTK's own event
// dispatch. The X server under test has no touch device, so the device is made here.
#pragma once

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "harness.h"

namespace mirvo::testing {

class TouchScreen {
 public:
  explicit TouchScreen(GtkWidget* target) : target_(target) {
    GdkDisplay* display = gtk_widget_get_display(target);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkDeviceManager* manager = gdk_display_get_device_manager(display);
    G_GNUC_END_IGNORE_DEPRECATIONS
    device_ = GDK_DEVICE(g_object_new(
        GDK_TYPE_X11_DEVICE_XI2, "name", "Test touch screen", "type", GDK_DEVICE_TYPE_SLAVE,
        "input-source", GDK_SOURCE_TOUCHSCREEN, "input-mode", GDK_MODE_SCREEN, "has-cursor", FALSE,
        "display", display, "device-manager", manager, "device-id", 4242, nullptr));
  }
  ~TouchScreen() { g_object_unref(device_); }
  TouchScreen(const TouchScreen&) = delete;
  TouchScreen& operator=(const TouchScreen&) = delete;

  // Puts `finger` down at (x, y), in the widget's coordinates (CSS pixels of the page). Each
  // touch gets a sequence of its own, as on a real screen.
  void down(int finger, double x, double y) {
    Finger& f = fingers_[finger];
    f.sequence = next_sequence_++;
    f.x = x;
    f.y = y;
    // The first finger on an empty screen is the one that emulates the pointer.
    f.emulating_pointer = fingers_.size() == 1;
    send(GDK_TOUCH_BEGIN, f);
  }

  void move(int finger, double x, double y) {
    Finger& f = fingers_.at(finger);
    f.x = x;
    f.y = y;
    send(GDK_TOUCH_UPDATE, f);
  }

  void up(int finger) {
    send(GDK_TOUCH_END, fingers_.at(finger));
    fingers_.erase(finger);
  }

  // Moves `finger` in a straight line to (x, y) in `steps` steps, `step_ms` apart.
  void slide(int finger, double x, double y, int steps, int step_ms, void (*pump)(int)) {
    const Finger start = fingers_.at(finger);
    for (int i = 1; i <= steps; i++) {
      move(finger, start.x + (x - start.x) * i / steps, start.y + (y - start.y) * i / steps);
      pump(step_ms);
    }
  }

 private:
  struct Finger {
    guint sequence = 0;
    double x = 0;
    double y = 0;
    bool emulating_pointer = false;
  };

  static guint32 now_ms() { return static_cast<guint32>(g_get_monotonic_time() / 1000); }

  void send(GdkEventType type, const Finger& f) {
    GdkWindow* window = gtk_widget_get_window(target_);
    double x = f.x;
    double y = f.y;
    if (!gtk_widget_get_has_window(target_)) {
      GtkAllocation a;
      gtk_widget_get_allocation(target_, &a);
      x += a.x;
      y += a.y;
    }
    int root_x = 0;
    int root_y = 0;
    gdk_window_get_root_coords(window, 0, 0, &root_x, &root_y);
    GdkEvent* event = gdk_event_new(type);
    event->touch.window = GDK_WINDOW(g_object_ref(window));
    event->touch.send_event = FALSE;
    event->touch.time = now_ms();
    event->touch.x = x;
    event->touch.y = y;
    event->touch.x_root = root_x + x;
    event->touch.y_root = root_y + y;
    event->touch.axes = nullptr;
    event->touch.state = type == GDK_TOUCH_BEGIN ? 0 : GDK_BUTTON1_MASK;
    event->touch.sequence = reinterpret_cast<GdkEventSequence*>(static_cast<guintptr>(f.sequence));
    event->touch.emulating_pointer = f.emulating_pointer ? TRUE : FALSE;
    gdk_event_set_device(event, device_);
    gdk_event_set_source_device(event, device_);
    gdk_event_set_screen(event, gtk_widget_get_screen(target_));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  GtkWidget* target_;
  GdkDevice* device_ = nullptr;
  std::map<int, Finger> fingers_;
  guint next_sequence_ = 1;
};

// The real window with a touch screen on its web view, which fails a test on any script error
// of the page.
class TouchHostTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    touch_ = std::make_unique<TouchScreen>(GTK_WIDGET(view()));
    ASSERT_EQ(eval_json(kInstallErrorCollector), true);
  }
  void TearDown() override {
    if (view() != nullptr) EXPECT_EQ(eval_json(kReadScriptErrors), nlohmann::json::array());
    touch_.reset();
    HostTest::TearDown();
  }

  // Whether the page's `condition` (an expression) holds within `timeout_ms`.
  bool wait_for(const std::string& condition, int timeout_ms = 8000) {
    return wait_until([&] { return eval_json("return !!(" + condition + ");") == true; },
                      timeout_ms);
  }

  std::unique_ptr<TouchScreen> touch_;
};

}  // namespace mirvo::testing
