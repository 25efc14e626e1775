/*
 * Gives each test the program's real window on a temporary data directory of its own, and finds,
 * reads and closes the other windows that come up. Process setup and the window manager come once,
 * before the first window; after that each test sets XDG_DATA_HOME, opens the window, and at the
 * end closes it before the directory goes. The helpers for message boxes all build on
 * other_toplevels, which filters GTK's own list. Waiting is done by spinning the main loop, so the
 * helpers belong on the GTK thread.
 */
#include "harness.h"

#include <glib/gstdio.h>
#include <jsc/jsc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app.h"
#include "base/gobject_ptr.h"
#include "base/host_config.h"

namespace mirvo::testing {

std::vector<GtkWindow*> other_toplevels(GtkWindow* main) {
  std::vector<GtkWindow*> found;
  GList* list = gtk_window_list_toplevels();
  for (GList* l = list; l != nullptr; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    // Hidden windows and popups such as menus are left out. With a null main nothing is excluded,
    // which TearDown uses to reach every visible toplevel.
    if (w != main && gtk_widget_get_visible(GTK_WIDGET(w)) &&
        gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL) {
      found.push_back(w);
    }
  }
  // Frees the list only; the windows are not referenced by it, so the returned pointers are
  // borrowed.
  g_list_free(list);
  return found;
}

std::vector<std::string> message_box_texts(GtkWindow* main) {
  std::vector<std::string> texts;
  for (GtkWindow* w : other_toplevels(main)) {
    if (!GTK_IS_MESSAGE_DIALOG(w)) continue;
    g_autofree gchar* primary = nullptr;
    g_autofree gchar* secondary = nullptr;
    g_object_get(w, "text", &primary, "secondary-text", &secondary, nullptr);
    // A box without a second line gives its heading, and one with neither gives an empty string.
    // Each box thus adds one entry, and take_message can use the size as the number of boxes.
    texts.emplace_back(secondary != nullptr ? secondary : (primary != nullptr ? primary : ""));
  }
  return texts;
}

void close_message_boxes(GtkWindow* main) {
  // The vector is a copy, so destroying windows during the walk does not disturb it.
  for (GtkWindow* w : other_toplevels(main)) {
    if (GTK_IS_MESSAGE_DIALOG(w)) gtk_widget_destroy(GTK_WIDGET(w));
  }
  spin(30);
}

std::string take_message(GtkWindow* main, int timeout_ms) {
  if (!wait_until([&] { return !message_box_texts(main).empty(); }, timeout_ms))
    return "(no message)";
  spin(300);  // a second box would show up by now
  // Read again after the pause, so that late boxes count: two of them give "(2 messages)". All are
  // closed before the count is judged, so the next call does not meet old ones.
  const auto texts = message_box_texts(main);
  close_message_boxes(main);
  if (texts.size() != 1) return "(" + std::to_string(texts.size()) + " messages)";
  return texts.front();
}

// Errors from before the collector is installed are not kept. A rejection is recorded by its stack
// if it has one, otherwise as a string, which also covers a reason of undefined.
const char* const kInstallErrorCollector = R"JS(
  if (!window.__scriptErrors) {
    window.__scriptErrors = [];
    window.addEventListener('error', (e) => {
      window.__scriptErrors.push('error: ' + (e.message || String(e.error)) + ' at ' +
                                 (e.filename || '?') + ':' + (e.lineno || 0));
    });
    window.addEventListener('unhandledrejection', (e) => {
      const r = e.reason;
      window.__scriptErrors.push('unhandled rejection: ' + (r && r.stack ? r.stack : String(r)));
    });
  }
  return true;
)JS";

// The fallback entry keeps a page without the collector from looking like a page without errors.
const char* const kReadScriptErrors = "return window.__scriptErrors || ['collector missing'];";

std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as an empty string; file_exists tells the two apart.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

namespace {

// Starts a window manager on the test display once, so that full screen and focus behave as
// on a desktop. Without one the X server never reports a window as full screen.
void start_window_manager() {
  // The static runs the lambda once per process. Without openbox on the PATH the tests still go
  // on, just with no window manager started here. The sleep gives it time to take over the display
  // before the first window opens.
  static const bool started = [] {
    gchar* path = g_find_program_in_path("openbox");
    if (path == nullptr) return false;
    gchar* argv[] = {path, const_cast<gchar*>("--sm-disable"), nullptr};
    const gboolean ok = g_spawn_async(
        nullptr, argv, nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
        nullptr, nullptr, nullptr);
    g_free(path);
    if (ok) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return ok != FALSE;
  }();
  (void)started;
}

}  // namespace

// GoogleTest calls this for each test class, so the static keeps the process setup to a single
// run.
void HostTest::SetUpTestSuite() {
  // The process is set up as the program's own, so the window is named and paints as there.
  static const bool initialised = mirvo::prepare_process(nullptr, nullptr);
  ASSERT_TRUE(initialised) << "no display: run under xvfb-run";
  start_window_manager();
}

void HostTest::SetUp() {
  data_home_ = std::make_unique<TempDir>();
  ASSERT_FALSE(data_home_->path().empty()) << "cannot make a temporary directory";
  // Must come before open_window, so that the window starts on this test's directory and not the
  // one before.
  setenv("XDG_DATA_HOME", data_home_->path().c_str(), 1);
  open_window();
}

void HostTest::TearDown() {
  // The window and the leftover dialogs go first and the directory last, so nothing still open
  // loses its files underneath it.
  close_window();
  // Close whatever else a test left open (message boxes, dialogs).
  for (GtkWindow* w : other_toplevels(nullptr)) gtk_widget_destroy(GTK_WIDGET(w));
  spin(50);
  data_home_.reset();
}

void HostTest::open_window() {
  auto opened = test_support::open_real_window();
  ASSERT_TRUE(opened.ok()) << opened.error();
  // Any window still held here would be destroyed only after the new one is up, so a test that
  // reopens calls close_window first.
  window_ = std::move(opened.value());
}

void HostTest::close_window() {
  window_.reset();
  spin(20);
}

nlohmann::json HostTest::eval_json(const std::string& body, const nlohmann::json& args,
                                   int timeout_ms) {
  const ScriptResult r = test_support::run_script_with_args(view(), body, args, timeout_ms);
  // EXPECT lets the test run on after a failed script, with null as the value; substr simply takes
  // the whole of a script shorter than 200 bytes.
  EXPECT_TRUE(r.ok) << r.error << "\nscript: " << body.substr(0, 200);
  return r.ok ? r.value : nlohmann::json();
}

std::string HostTest::app_dir() const {
  // Built from the same directory SetUp exports, and only computed: nothing is created here.
  return data_home_->path() + "/" + std::string(host_config().app_id);
}

}  // namespace mirvo::testing
