/*
 * Finds the folders that may hold school files and tells when they need another look. School
 * folders come from a colon-separated list and drive folders from a mount that passes the
 * removable test; as SchoolFolder values both are opened through open_school_folder.
 * folders_to_watch uses that same opening, so what is watched agrees with what can be searched.
 * Reported changes are then matched against the folders by comparing path text, which is why paths
 * are tidied first. ChangeSettler stands apart and works only on the times it is given.
 */
#include "school/school_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <glib.h>

namespace mirvo {
namespace {

constexpr const char* kDefaultDataDirs = "/usr/local/share:/usr/share";
constexpr const char* kFolderBelowDataDir = "mirvo/okul";
constexpr const char* kStickSubfolder = "Mirvo";

// `path` without the "/" at its end, and with every run of "/" made one.
std::string tidy(std::string_view path) {
  std::string out;
  for (const char c : path) {
    // Looks at what was already kept, so "//media///usb/" becomes "/media/usb/" here and loses its
    // last slash below, while "/" alone stays.
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The folder above `path` ("/" above "/a"), or nothing above "/".
std::optional<std::string> parent_of(const std::string& path) {
  if (path == "/") return std::nullopt;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool is_directory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether `inner` is `outer` or lies below it.
bool within(std::string_view inner, std::string_view outer) {
  // "/" already ends in the separator, so the test below, which expects one after `outer`, would
  // refuse "/a".
  if (outer == "/") return !inner.empty() && inner.front() == '/';
  // The separator after the prefix keeps "/media/usb2" from counting as inside "/media/usb".
  return inner == outer ||
         (inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/');
}

}  // namespace

std::string_view place_name(SchoolPlace place) {
  return place == SchoolPlace::school ? "school" : "stick";
}

std::string SchoolFolder::full_path() const {
  if (subfolder.empty()) return path;
  return path == "/" ? "/" + subfolder : path + "/" + subfolder;
}

int open_school_folder(const SchoolFolder& folder) {
  const int top = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0 || folder.subfolder.empty()) return top;
  // Resolved from the open descriptor, so it stays in the folder just opened even if the path
  // comes to name another. O_NOFOLLOW covers only the last component, so `subfolder` has to be a
  // single name.
  const int inner =
      openat(top, folder.subfolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // close() may change errno, and the caller is to see why openat failed.
  const int error = errno;
  close(top);
  errno = error;
  return inner;
}

std::vector<std::string> school_folders_for(const char* xdg_data_dirs) {
  const char* dirs =
      xdg_data_dirs != nullptr && xdg_data_dirs[0] != '\0' ? xdg_data_dirs : kDefaultDataDirs;
  std::vector<std::string> folders;
  g_auto(GStrv) entries = g_strsplit(dirs, ":", -1);
  for (char** entry = entries; *entry != nullptr; ++entry) {
    if ((*entry)[0] != '/') continue;
    std::string folder = *entry;
    folder += '/';
    folder += kFolderBelowDataDir;
    // Tidied before the search, so "/usr/share/:/usr/share" gives one folder,
    // "/usr/share/mirvo/okul".
    folder = tidy(folder);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(std::move(folder));
    }
  }
  return folders;
}

std::vector<std::string> school_folders() {
  return school_folders_for(std::getenv("XDG_DATA_DIRS"));
}

std::vector<SchoolFolder> stick_folders(const std::string& root) {
  const std::string top = tidy(root);
  return {{top, SchoolPlace::stick, ""}, {top, SchoolPlace::stick, kStickSubfolder}};
}

std::optional<std::string> stick_root(const MountFacts& mount) {
  if (mount.shadowed || mount.root.empty() || mount.root.front() != '/') return std::nullopt;
  const bool removable =
      mount.can_eject || mount.drive_removable || mount.drive_can_eject || mount.volume_can_eject;
  if (!removable) return std::nullopt;
  return tidy(mount.root);
}

std::vector<std::string> folders_to_watch(const std::vector<SchoolFolder>& folders) {
  std::vector<std::string> watched;
  for (const SchoolFolder& folder : folders) {
    std::optional<std::string> place;
    // A subfolder that is a link fails to open here although stat would accept it, so the climb
    // starts at its parent. With "/usr/share/mirvo" missing, "/usr/share/mirvo/okul" is watched
    // from "/usr/share".
    const int fd = open_school_folder(folder);
    if (fd >= 0) {
      close(fd);
      place = folder.full_path();
    } else {
      // A folder that is not there yet (or, on a drive, is a link) is seen from above.
      for (place = parent_of(folder.full_path()); place && !is_directory(*place);
           place = parent_of(*place)) {
      }
    }
    // Several missing folders can climb to the same place.
    if (place && std::find(watched.begin(), watched.end(), *place) == watched.end()) {
      watched.push_back(std::move(*place));
    }
  }
  return watched;
}

bool touches_school_folders(std::string_view path, const std::vector<SchoolFolder>& folders) {
  const std::string changed = tidy(path);
  const std::optional<std::string> above = parent_of(changed);
  return std::any_of(folders.begin(), folders.end(), [&](const SchoolFolder& folder) {
    const std::string full = folder.full_path();
    // For the folder "/m/Mirvo", changes of "/m", "/m/Mirvo" and "/m/Mirvo/a" count;
    // "/m/Mirvo/a/b" does not.
    return within(full, changed) || (above && *above == full);
  });
}

ChangeSettler::Clock::time_point ChangeSettler::changed(Clock::time_point now) {
  // Only the first change of a burst sets this; later ones move `last_` alone, so the upper limit
  // stays put.
  if (!first_) first_ = now;
  last_ = now;
  return *deadline();
}

bool ChangeSettler::due(Clock::time_point now) {
  const std::optional<Clock::time_point> when = deadline();
  if (!when || now < *when) return false;
  // Clearing `first_` is enough to end the burst, since deadline() reads `last_` only while
  // `first_` is set.
  first_.reset();
  return true;
}

std::optional<ChangeSettler::Clock::time_point> ChangeSettler::deadline() const {
  if (!first_) return std::nullopt;
  // With a settle time of 2 s and a longest of 10 s, changes at 0 s and 9 s give min(11, 10), so
  // 10 s.
  return std::min(last_ + settle_, *first_ + longest_);
}

}  // namespace mirvo
