// Test harness for the real window and web view: runs the main loop, evaluates script in the
// page, and finds the host's other toplevels (message boxes, save dialogs).
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main_window.h"
#include "scratch.h"
#include "script_call.h"

namespace mirvo::testing {

// Iterates the default main loop until `done` holds or `timeout_ms` passes. Returns `done`.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000);

// Iterates the main loop for `ms` milliseconds.
void spin(int ms);

using test_support::ScriptResult;
using test_support::TempDir;

// Runs `body` as the body of an async function in the page and waits for its promise.
ScriptResult run_script(WebKitWebView* view, const std::string& body, int timeout_ms = 10000);

// The visible toplevel windows other than `main`, newest last.
std::vector<GtkWindow*> other_toplevels(GtkWindow* main);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

// Opens the real main window with XDG_DATA_HOME in a temporary directory and waits until
// the page has finished loading.
class HostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Opens (or reopens) the window on the current data directory.
  void open_window();
  void close_window();

  ScriptResult js(const std::string& body) { return run_script(view(), body); }
  WebKitWebView* view() const { return window_->view(); }
  GtkWindow* window() const { return window_->window(); }
  std::string app_dir() const;
  std::string state_file() const { return app_dir() + "/sinif-durumu.json"; }

  std::unique_ptr<TempDir> data_home_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace mirvo::testing
