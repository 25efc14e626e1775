// Test harness for the real window and web view: opens the window on a scratch data
// directory, evaluates script in the page, collects the page's script errors, and finds the
// host's other toplevels (message boxes, save dialogs).
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main_loop.h"
#include "main_window.h"
#include "processes.h"
#include "real_window.h"
#include "scratch.h"

namespace mirvo::testing {

using test_support::run_script;
using test_support::ScriptResult;
using test_support::spin;
using test_support::TempDir;
using test_support::wait_until;

// The visible toplevel windows other than `main`, newest last.
std::vector<GtkWindow*> other_toplevels(GtkWindow* main);

// --- Message boxes -----------------------------------------------------------------------------

// The message texts of the visible message boxes (the line below the heading "Mirvo").
std::vector<std::string> message_box_texts(GtkWindow* main);

void close_message_boxes(GtkWindow* main);

// Waits for exactly one message box over `main` and returns its text, closing it; otherwise
// says what came instead.
std::string take_message(GtkWindow* main, int timeout_ms);

// --- The page's script errors ------------------------------------------------------------------

// Script run in the page: keeps every uncaught error and unhandled rejection in
// window.__scriptErrors. Installing it twice keeps the first collector.
extern const char* const kInstallErrorCollector;

// Script that answers the collected errors, an empty array when there were none.
extern const char* const kReadScriptErrors;

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

// Opens the real main window with XDG_DATA_HOME in a temporary directory and waits until
// the page is ready.
class HostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Opens (or reopens) the window on the current data directory.
  void open_window();
  void close_window();

  ScriptResult js(const std::string& body) { return run_script(view(), body); }

  // Runs `body` in the page with `args` bound to the name `args`, and answers its value. A
  // script that throws or times out fails the test, with the script's start in the message,
  // and answers null.
  nlohmann::json eval_json(const std::string& body,
                           const nlohmann::json& args = nlohmann::json::array(),
                           int timeout_ms = 30000);
  WebKitWebView* view() const { return window_->view(); }
  GtkWindow* window() const { return window_->window(); }
  std::string app_dir() const;
  std::string state_file() const { return app_dir() + "/sinif-durumu.json"; }
  // Asks the window manager for full screen, as a board runs, and waits until the window has it
  // and the page has settled in its new size. False when it never came.
  bool go_full_screen() {
    gtk_window_fullscreen(window());
    const bool full = wait_until(
        [&] {
          GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window()));
          return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
        },
        10000);
    spin(1000);
    return full;
  }

  std::unique_ptr<TempDir> data_home_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace mirvo::testing
