// WindowBound: every handler an owner keeps on an object lives in that object's one group, and
// all of them go when the owner lets go of the object, when the window goes, or when the owner
// goes.
#include "window_bound.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app.h"

namespace mirvo {
namespace {

using Log = std::vector<std::string>;

// Each handler writes its name into the log it is given.
void on_changed(GtkAdjustment* /*adjustment*/, gpointer log) {
  static_cast<Log*>(log)->push_back("changed");
}
void on_value(GtkAdjustment* /*adjustment*/, gpointer log) {
  static_cast<Log*>(log)->push_back("value-changed");
}
void on_title(GObject* /*window*/, GParamSpec* /*spec*/, gpointer log) {
  static_cast<Log*>(log)->push_back("title");
}

// Collects the critical warnings of the program's own log domain while it lives.
class CriticalLog {
 public:
  CriticalLog() : id_(g_log_set_handler(nullptr, G_LOG_LEVEL_CRITICAL, on_message, &messages_)) {}
  ~CriticalLog() { g_log_remove_handler(nullptr, id_); }
  CriticalLog(const CriticalLog&) = delete;
  CriticalLog& operator=(const CriticalLog&) = delete;
  const Log& messages() const { return messages_; }

 private:
  static void on_message(const gchar* /*domain*/, GLogLevelFlags /*level*/, const gchar* text,
                         gpointer messages) {
    static_cast<Log*>(messages)->push_back(text);
  }

  Log messages_;
  guint id_;
};

class WindowBoundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(prepare_process(nullptr, nullptr)); }
  void SetUp() override {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // An object that lives as long as the window, as the web view does.
    adjustment_ = GTK_ADJUSTMENT(g_object_ref_sink(gtk_adjustment_new(0, 0, 10, 1, 1, 1)));
  }
  void TearDown() override {
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(adjustment_);
  }

  // Connects the three handlers: two on the adjustment, one on the window.
  void connect_all(WindowBound& bound) {
    bound.connect(adjustment_,
                  {{"changed", G_CALLBACK(on_changed)}, {"value-changed", G_CALLBACK(on_value)}},
                  &log_);
    bound.connect(window_, {{"notify::title", G_CALLBACK(on_title)}}, &log_);
  }

  // Emits every signal connected above and answers the handlers that ran, in that order.
  Log fired() {
    log_.clear();
    g_signal_emit_by_name(adjustment_, "changed");
    g_signal_emit_by_name(adjustment_, "value-changed");
    if (window_ != nullptr) {
      title_ += "x";
      gtk_window_set_title(window_, title_.c_str());
    }
    return log_;
  }

  void destroy_window() {
    gtk_widget_destroy(GTK_WIDGET(window_));
    window_ = nullptr;
  }

  GtkWindow* window_ = nullptr;
  GtkAdjustment* adjustment_ = nullptr;
  std::string title_;
  Log log_;
};

TEST_F(WindowBoundTest, LettingGoOfAnObjectDropsEveryHandlerOnItAndNoOther) {
  WindowBound bound(window_, nullptr);
  connect_all(bound);
  EXPECT_EQ(fired(), (Log{"changed", "value-changed", "title"}));
  // The object's group has its handlers: a second set is refused, loudly, not added to it.
  {
    const CriticalLog criticals;
    bound.connect(adjustment_, {{"changed", G_CALLBACK(on_changed)}}, &log_);
    EXPECT_EQ(criticals.messages(), Log{"WindowBound: GtkAdjustment already has its handlers"});
  }
  EXPECT_EQ(fired(), (Log{"changed", "value-changed", "title"}));
  bound.disconnect(adjustment_);
  EXPECT_EQ(fired(), (Log{"title"}));
  // Taken up again, the object gets the handlers connected from then on.
  bound.connect(adjustment_, {{"changed", G_CALLBACK(on_changed)}}, &log_);
  EXPECT_EQ(fired(), (Log{"changed", "title"}));
}

TEST_F(WindowBoundTest, TheWindowGoingDropsEverythingAndTellsTheOwnerOnce) {
  int gone = 0;
  WindowBound bound(window_, nullptr, [&gone] { ++gone; });
  connect_all(bound);
  destroy_window();
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(bound.window(), nullptr);
  EXPECT_EQ(fired(), Log{});
  // Nothing is connected any more once the window has gone.
  bound.connect(adjustment_, {{"changed", G_CALLBACK(on_changed)}}, &log_);
  EXPECT_EQ(fired(), Log{});
}

TEST_F(WindowBoundTest, TheOwnerGoingDropsEverythingWithoutTellingItself) {
  int gone = 0;
  {
    WindowBound bound(window_, nullptr, [&gone] { ++gone; });
    connect_all(bound);
    EXPECT_EQ(fired().size(), 3u);
  }
  EXPECT_EQ(fired(), Log{});
  destroy_window();
  EXPECT_EQ(gone, 0);
}

}  // namespace
}  // namespace mirvo
