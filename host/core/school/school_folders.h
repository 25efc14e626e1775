// Where the school's own class files and lists are found: the folders an administrator fills
// on every board (under $XDG_DATA_DIRS), and the removable drives a teacher brings. Mirvo only
// ever reads these folders.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvo {

// Where a school file was found: a school folder, or a removable drive.
enum class SchoolPlace { school, stick };

// "school" or "stick", as the page is told.
std::string_view place_name(SchoolPlace place);

// One folder that is searched. `path` is opened as it is: a school folder (the administrator's
// own, so a link on the way to it is followed) or a drive's top folder. With a `subfolder`,
// the folder of that name inside `path` is searched instead, and it is never reached through a
// symbolic link: a drive's content is not trusted.
struct SchoolFolder {
  std::string path;
  SchoolPlace place = SchoolPlace::school;
  std::string subfolder;

  // `path`, or `path`/`subfolder`.
  std::string full_path() const;
  bool operator==(const SchoolFolder&) const = default;
};

// Opens `folder` for reading its entries as it is searched: a descriptor (O_CLOEXEC) that the
// caller closes, or -1 with errno set.
int open_school_folder(const SchoolFolder& folder);

// The school folders for a value of XDG_DATA_DIRS (null when unset): "mirvo/okul" under each
// of its absolute entries, in its order, each folder once. Unset or empty stands for
// "/usr/local/share:/usr/share"; relative and empty entries are ignored.
std::vector<std::string> school_folders_for(const char* xdg_data_dirs);

// school_folders_for this process's XDG_DATA_DIRS, read now.
std::vector<std::string> school_folders();

// The folders searched on a removable drive mounted at `root`: its top folder and "Mirvo" in it.
std::vector<SchoolFolder> stick_folders(const std::string& root);

// What GIO tells of a mounted file system.
struct MountFacts {
  std::string root;  // its local path; empty for a mount without one (a network share)
  bool can_eject = false;
  bool drive_removable = false;
  bool drive_can_eject = false;
  bool volume_can_eject = false;
  bool shadowed = false;  // hidden behind another mount of the same place
};

// The top folder of a mount that is a removable drive (it, its drive or its volume can be
// ejected, or its drive is removable) with an absolute local path; nothing for any other mount.
std::optional<std::string> stick_root(const MountFacts& mount);

// The folder to watch so that `folder` is seen when it changes or comes into being: the folder
// itself when it opens as it is searched (SchoolFolder), else the nearest folder above it that
// is there. Each once, in the order of `folders`.
std::vector<std::string> folders_to_watch(const std::vector<SchoolFolder>& folders);

// Whether a change of `path`, reported by a watched folder, can change what `folders` hold:
// `path` is one of them, a folder on the way to one, or a file directly inside one.
bool touches_school_folders(std::string_view path, const std::vector<SchoolFolder>& folders);

// When a burst of changes has settled: `settle` after its last change, but never later than
// `longest` after its first, so that a copy that never pauses is still looked at.
class ChangeSettler {
 public:
  using Clock = std::chrono::steady_clock;

  ChangeSettler(std::chrono::milliseconds settle, std::chrono::milliseconds longest)
      : settle_(settle), longest_(longest) {}

  // A change at `now`; answers the time to look at the folders.
  Clock::time_point changed(Clock::time_point now);
  // Whether the look is due at `now`; when it is, the burst is over.
  bool due(Clock::time_point now);
  // The time to look, nothing while no burst is on.
  std::optional<Clock::time_point> deadline() const;

 private:
  std::chrono::milliseconds settle_;
  std::chrono::milliseconds longest_;
  std::optional<Clock::time_point> first_;
  Clock::time_point last_{};
};

}  // namespace mirvo
