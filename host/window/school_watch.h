// SchoolWatch: tells the page when the school's files change.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "base/gobject_ptr.h"
#include "school/school_files.h"
#include "school/school_folders.h"
#include "window_bound.h"

namespace mirvo {

// Watches every folder that `files` searches, with a GFileMonitor on each (on the nearest
// folder above one that is not there yet, so that a folder made later is seen), and the
// removable drives with GIO's volume monitor: a drive mounted adds its folders to `files`,
// one removed takes them away. After a burst of changes has settled (ChangeSettler: kSettle
// after the last, at most kLongest after the first) the folders are listed again on a worker,
// and when the list differs from the last one the page's schoolFilesChanged() is called.
// Everything stops when the window goes.
class SchoolWatch {
 public:
  static constexpr std::chrono::milliseconds kSettle{300};
  static constexpr std::chrono::milliseconds kLongest{2000};

  // `window` and `view` must be alive. The drives are followed from the end of the page's
  // first load on (asking GIO for its volume monitor can wait on other processes); without
  // `watch_drives` not at all.
  SchoolWatch(GtkWindow* window, WebKitWebView* view, SchoolFiles files, bool watch_drives = true);
  SchoolWatch(const SchoolWatch&) = delete;
  SchoolWatch& operator=(const SchoolWatch&) = delete;
  ~SchoolWatch();

  // What a removable drive mounted at `root`, or taken away, does: the volume monitor's
  // handlers call these, and tests call them to stand a folder in for a drive.
  void stick_added(const std::string& root);
  void stick_removed(const std::string& root);

  // The folders watched now (for tests).
  std::vector<std::string> watched() const;

 private:
  static void on_folder_changed(GFileMonitor* monitor, GFile* file, GFile* other,
                                GFileMonitorEvent event, gpointer self);
  static void on_mount_added(GVolumeMonitor* monitor, GMount* mount, gpointer self);
  static void on_mount_removed(GVolumeMonitor* monitor, GMount* mount, gpointer self);
  static gboolean on_settle_timer(gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  // The volume monitor, and the removable drives mounted now.
  void watch_drives();

  // The monitors for the folders searched now.
  void rewatch();
  // A change: the folders are looked at once the burst has settled.
  void changed();
  void arm_timer();
  // Lists the folders on a worker; tells the page when the list differs from the last.
  void relist();
  void stop();

  SchoolFiles files_;
  std::vector<std::string> sticks_;
  std::map<std::string, GObjectPtr<GFileMonitor>> monitors_;
  GObjectPtr<GVolumeMonitor> volumes_;
  ChangeSettler settler_{kSettle, kLongest};
  guint settle_timer_ = 0;
  // The ids of the last list, once there is one; a list is asked for once at a time, and a
  // change meanwhile asks for the next.
  std::vector<std::string> last_ids_;
  bool listed_ = false;
  bool listing_ = false;
  bool again_ = false;
  GObjectPtr<GCancellable> cancellable_;
  // Last, so that its connections go first.
  WindowBound bound_;
};

}  // namespace mirvo
