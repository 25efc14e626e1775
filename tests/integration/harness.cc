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

#include "gobject_ptr.h"
#include "host_config.h"
#include "page_painting.h"

namespace mirvo::testing {

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

void spin(int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  wait_until([&] { return std::chrono::steady_clock::now() > deadline; }, ms + 1000);
}

ScriptResult run_script(WebKitWebView* view, const std::string& body, int timeout_ms) {
  return test_support::run_script_with(view, body, [timeout_ms](const std::function<bool()>& done) {
    return wait_until(done, timeout_ms);
  });
}

std::vector<GtkWindow*> other_toplevels(GtkWindow* main) {
  std::vector<GtkWindow*> found;
  GList* list = gtk_window_list_toplevels();
  for (GList* l = list; l != nullptr; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    if (w != main && gtk_widget_get_visible(GTK_WIDGET(w)) &&
        gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL) {
      found.push_back(w);
    }
  }
  g_list_free(list);
  return found;
}

std::string read_file(const std::string& path) {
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

void HostTest::SetUpTestSuite() {
  static const bool initialised = gtk_init_check(nullptr, nullptr);
  ASSERT_TRUE(initialised) << "no display: run under xvfb-run";
  // The window paints as in the executable.
  mirvo::paint_on_cpu_when_gl_is_software(gdk_display_get_default());
  start_window_manager();
}

void HostTest::SetUp() {
  data_home_ = std::make_unique<TempDir>();
  ASSERT_FALSE(data_home_->path().empty()) << "cannot make a temporary directory";
  setenv("XDG_DATA_HOME", data_home_->path().c_str(), 1);
  open_window();
}

void HostTest::TearDown() {
  close_window();
  // Close whatever else a test left open (message boxes, dialogs).
  for (GtkWindow* w : other_toplevels(nullptr)) gtk_widget_destroy(GTK_WIDGET(w));
  spin(50);
  data_home_.reset();
}

void HostTest::open_window() {
  auto created = MainWindow::create(nullptr, host_config());
  ASSERT_TRUE(created.ok()) << created.error();
  window_ = std::move(created.value());
  ASSERT_TRUE(wait_until([&] { return !webkit_web_view_is_loading(view()); }, 20000));
  // The page's start-up has run once its script has defined the state object.
  ASSERT_TRUE(wait_until(
      [&] {
        const ScriptResult r =
            js("return typeof state === 'object' && document.readyState === 'complete';");
        return r.ok && r.value == true;
      },
      20000));
}

void HostTest::close_window() {
  window_.reset();
  spin(20);
}

std::string HostTest::app_dir() const {
  return data_home_->path() + "/" + std::string(host_config().app_id);
}

}  // namespace mirvo::testing
