/*
 * Calls schoolFilesChanged() in the page when the ids of the school files differ from those last
 * listed. Folder events and sticks coming or going meet in changed(), which records the time and
 * arms a single timer. When the changes have settled, the timer brings the folder monitors up to
 * date and then has a worker list the files; the result is compared with last_ids_. Destroying the
 * window or the object runs stop(), after which the handlers that check bound_ do nothing.
 */
#include "school_watch.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/worker.h"

namespace mirvo {
namespace {

// The path of `file`, empty for none or for a file without a local path.
std::string path_of(GFile* file) {
  if (file == nullptr) return {};
  g_autofree char* path = g_file_get_path(file);
  return path != nullptr ? path : "";
}

MountFacts facts_of(GMount* mount) {
  MountFacts facts;
  g_autoptr(GFile) root = g_mount_get_root(mount);
  facts.root = path_of(root);
  facts.can_eject = g_mount_can_eject(mount) != FALSE;
  facts.shadowed = g_mount_is_shadowed(mount) != FALSE;
  // A mount may have no drive or no volume; the facts about it then keep their defaults.
  if (g_autoptr(GDrive) drive = g_mount_get_drive(mount)) {
    facts.drive_removable = g_drive_is_removable(drive) != FALSE;
    facts.drive_can_eject = g_drive_can_eject(drive) != FALSE;
  }
  if (g_autoptr(GVolume) volume = g_mount_get_volume(mount)) {
    facts.volume_can_eject = g_volume_can_eject(volume) != FALSE;
  }
  return facts;
}

using Ids = std::vector<std::string>;

}  // namespace

SchoolWatch::SchoolWatch(GtkWindow* window, WebKitWebView* view, SchoolFiles files,
                         bool watch_drives)
    : files_(std::move(files)),
      cancellable_(g_cancellable_new()),
      bound_(window, view, [this] { stop(); }) {
  if (watch_drives) bound_.connect(view, {{"load-changed", G_CALLBACK(on_load_changed)}}, this);
  rewatch();
  // The first list is what later ones are compared with; the page lists for itself.
  relist();
}

void SchoolWatch::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* watch = static_cast<SchoolWatch*>(self);
  // Later loads must not start the drive watch again, so the handler goes after the first finished
  // load.
  watch->bound_.disconnect(view);
  watch->watch_drives();
}

void SchoolWatch::watch_drives() {
  volumes_ = GObjectPtr<GVolumeMonitor>(g_volume_monitor_get());
  // Connected before the present mounts are read, so that a stick arriving in between is not
  // missed; one seen both ways is dropped as a duplicate in stick_added().
  bound_.connect(volumes_.get(),
                 {{"mount-added", G_CALLBACK(on_mount_added)},
                  {"mount-removed", G_CALLBACK(on_mount_removed)}},
                 this);
  GList* mounts = g_volume_monitor_get_mounts(volumes_.get());
  for (GList* m = mounts; m != nullptr; m = m->next) {
    if (std::optional<std::string> root = stick_root(facts_of(G_MOUNT(m->data)))) {
      stick_added(*root);
    }
  }
  g_list_free_full(mounts, g_object_unref);
}

SchoolWatch::~SchoolWatch() { stop(); }

// Runs on window destruction and again from the destructor, so each step must bear repeating.
// Handlers are released before the monitors and the volume monitor they are connected to are
// dropped.
void SchoolWatch::stop() {
  g_cancellable_cancel(cancellable_.get());
  g_clear_handle_id(&settle_timer_, g_source_remove);
  bound_.release();
  for (auto& [path, monitor] : monitors_) g_file_monitor_cancel(monitor.get());
  monitors_.clear();
  volumes_ = {};
}

void SchoolWatch::stick_added(const std::string& root) {
  if (bound_.window() == nullptr) return;
  if (std::find(sticks_.begin(), sticks_.end(), root) != sticks_.end()) return;
  sticks_.push_back(root);
  // files_ must know the new sticks before rewatch(), which takes its folders from there.
  files_.set_sticks(sticks_);
  rewatch();
  changed();
}

void SchoolWatch::stick_removed(const std::string& root) {
  if (bound_.window() == nullptr) return;
  const auto found = std::find(sticks_.begin(), sticks_.end(), root);
  if (found == sticks_.end()) return;
  sticks_.erase(found);
  files_.set_sticks(sticks_);
  rewatch();
  changed();
}

std::vector<std::string> SchoolWatch::watched() const {
  std::vector<std::string> paths;
  for (const auto& [path, monitor] : monitors_) paths.push_back(path);
  return paths;
}

// Changes only what differs: with A and B wanted and B and C monitored, C is dropped, B keeps its
// monitor and A gets a new one.
void SchoolWatch::rewatch() {
  if (bound_.window() == nullptr) return;
  const std::vector<std::string> wanted = folders_to_watch(files_.folders());
  for (auto it = monitors_.begin(); it != monitors_.end();) {
    if (std::find(wanted.begin(), wanted.end(), it->first) != wanted.end()) {
      ++it;
      continue;
    }
    // Disconnected first, because erasing the entry gives up the reference held here.
    bound_.disconnect(it->second.get());
    g_file_monitor_cancel(it->second.get());
    it = monitors_.erase(it);
  }
  for (const std::string& path : wanted) {
    if (monitors_.count(path) != 0) continue;
    g_autoptr(GFile) folder = g_file_new_for_path(path.c_str());
    g_autoptr(GError) error = nullptr;
    GFileMonitor* monitor =
        g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
    // A folder that fails stays out of monitors_, so the next rewatch() tries it again.
    if (monitor == nullptr) {
      g_message("School files: %s is not watched: %s", path.c_str(), error->message);
      continue;
    }
    bound_.connect(monitor, {{"changed", G_CALLBACK(on_folder_changed)}}, this);
    monitors_.emplace(path, GObjectPtr<GFileMonitor>(monitor));
  }
}

void SchoolWatch::on_folder_changed(GFileMonitor* /*monitor*/, GFile* file, GFile* other,
                                    GFileMonitorEvent /*event*/, gpointer self) {
  auto* watch = static_cast<SchoolWatch*>(self);
  const std::vector<SchoolFolder> folders = watch->files_.folders();
  // A change above a folder that is not there yet counts only on the way to it.
  for (const std::string& path : {path_of(file), path_of(other)}) {
    if (!path.empty() && touches_school_folders(path, folders)) {
      watch->changed();
      return;
    }
  }
}

void SchoolWatch::on_mount_added(GVolumeMonitor* /*monitor*/, GMount* mount, gpointer self) {
  if (std::optional<std::string> root = stick_root(facts_of(mount))) {
    static_cast<SchoolWatch*>(self)->stick_added(*root);
  }
}

void SchoolWatch::on_mount_removed(GVolumeMonitor* /*monitor*/, GMount* mount, gpointer self) {
  // A drive that is gone may no longer say what it was; its place says enough.
  g_autoptr(GFile) root = g_mount_get_root(mount);
  const std::string path = path_of(root);
  if (!path.empty()) static_cast<SchoolWatch*>(self)->stick_removed(path);
}

void SchoolWatch::changed() {
  if (bound_.window() == nullptr) return;
  settler_.changed(ChangeSettler::Clock::now());
  arm_timer();
}

void SchoolWatch::arm_timer() {
  g_clear_handle_id(&settle_timer_, g_source_remove);
  const std::optional<ChangeSettler::Clock::time_point> when = settler_.deadline();
  if (!when) return;
  // Rounded up so that the timer does not fire just before the deadline: 1.2 ms left becomes 2 ms.
  // A deadline already past gives 0.
  const auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(*when - ChangeSettler::Clock::now());
  settle_timer_ = g_timeout_add(static_cast<guint>(std::max<long long>(wait.count(), 0)),
                                on_settle_timer, this);
}

gboolean SchoolWatch::on_settle_timer(gpointer self) {
  auto* watch = static_cast<SchoolWatch*>(self);
  // Returning G_SOURCE_REMOVE ends this source, so its id must be forgotten before arm_timer() or
  // stop() could try to remove it.
  watch->settle_timer_ = 0;
  if (!watch->settler_.due(ChangeSettler::Clock::now())) {
    watch->arm_timer();
    return G_SOURCE_REMOVE;
  }
  // A folder made since the last look is watched from now on, before it is listed.
  watch->rewatch();
  watch->relist();
  return G_SOURCE_REMOVE;
}

// One listing runs at a time. Calls made meanwhile only set again_, so three of them lead to one
// further listing.
void SchoolWatch::relist() {
  if (listing_) {
    again_ = true;
    return;
  }
  listing_ = true;
  run_on_worker(
      "school files",
      [files = files_]() -> Result<Ids> {
        Ids ids;
        for (const SchoolFile& f : files.list().files) ids.push_back(f.id);
        return Result<Ids>::success(std::move(ids));
      },
      [this](Result<Ids> listed) {
        listing_ = false;
        if (listed.ok()) {
          // False for the first list, which has nothing to be compared with. Order counts too: the
          // same ids in another order differ. A failed listing leaves last_ids_ alone, so the next
          // good one is compared with the last good one.
          const bool differs = listed_ && listed.value() != last_ids_;
          last_ids_ = std::move(listed.value());
          listed_ = true;
          WebKitWebView* view = bound_.view();
          if (differs && view != nullptr) {
            webkit_web_view_call_async_javascript_function(view, "schoolFilesChanged();", -1,
                                                           nullptr, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr);
          }
        }
        // The flag is cleared before the new listing starts; listing_ is already false here, or
        // relist() would only set again_ once more.
        if (std::exchange(again_, false)) relist();
      },
      cancellable_.get());
}

}  // namespace mirvo
