// The main window: a toplevel with the web view that shows the embedded page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "base/host_config.h"
#include "base/result.h"
#include "bridge/command_bridge.h"
#include "bridge_transport.h"
#include "class_file_opener.h"
#include "page_keeper.h"
#include "school/school_files.h"
#include "school_watch.h"
#include "storage/class_shelf.h"
#include "storage/right_click_opt_out.h"
#include "storage/state_store.h"
#include "window_bound.h"
#include "window_ops.h"

namespace mirvo {

class MainWindow {
 public:
  // Creates and shows the window, its web view and the bridge, and starts loading the root
  // of the resource origin. `app` may be null (tests). Fails when the application data
  // directory cannot be created.
  static Result<std::unique_ptr<MainWindow>> create(GtkApplication* app, const HostConfig& config);

  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  // Loads the class file at `path` into the page once the page's load has finished, as if it
  // had been chosen with the import button; a class list (.xls, .xlsx, .ods, .csv) goes to
  // the page's list preview instead. Called right after create(), before the first
  // load can finish; a later call replaces an open still in progress.
  void open_class_file(std::string path);

  // The window and its view; null once the user has closed the window.
  GtkWindow* window() const { return bound_ ? bound_->window() : nullptr; }
  WebKitWebView* view() const { return bound_ ? bound_->view() : nullptr; }
  const WindowOps& window_ops() const { return *ops_; }
  // The watch of the school's folders and drives; tests stand a folder in for a drive through
  // it.
  SchoolWatch* school_watch() const { return school_watch_.get(); }
  // The application data directory in use, if one could be determined.
  const std::optional<DataDir>& data_dir() const { return data_dir_; }

 private:
  MainWindow() = default;

  std::optional<DataDir> data_dir_;
  std::unique_ptr<StateStore> store_;
  std::unique_ptr<ClassShelf> shelf_;
  std::unique_ptr<CommandBridge> bridge_;
  std::unique_ptr<WindowOps> ops_;
  std::unique_ptr<BridgeTransport> transport_;
  std::unique_ptr<PageKeeper> keeper_;
  std::unique_ptr<ClassFileOpener> opener_;
  std::unique_ptr<SchoolWatch> school_watch_;
  std::unique_ptr<RightClickOptOut> opt_out_;
  std::string product_name_;
  // The window (owned by GTK's toplevel list until destroyed), its view and the focus
  // follower's connection. Last, so that it goes first.
  std::unique_ptr<WindowBound> bound_;
};

}  // namespace mirvo
