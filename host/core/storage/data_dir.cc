#include "storage/data_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace mirvo {

namespace {

// Joins two path pieces with exactly one "/" between them, so that a base directory given with
// a trailing slash does not produce a doubled separator.
std::string join_path(std::string_view base, std::string_view name) {
  std::string joined(base);
  if (joined.empty() || joined.back() != '/') {
    joined += '/';
  }
  joined += name;
  return joined;
}

// The home directory from the user database entry of the real user id, or nothing when the
// user id has no entry (a container started with an arbitrary uid) or the entry names none.
std::optional<std::string> user_database_home() {
  long size_hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size_hint > 0 ? static_cast<size_t>(size_hint) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE) {
      // The entry did not fit; the size hint is only a hint, so grow and ask again.
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc == EINTR) {
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
      return std::nullopt;
    }
    return std::string(found->pw_dir);
  }
}

// $HOME when it is an absolute path, else the user database's home directory. A relative
// value would make the data move with the working directory, as for XDG_DATA_HOME.
std::optional<std::string> home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::string(home);
  }
  return user_database_home();
}

bool is_directory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The parent of `path` ("/a/b" gives "/a", "/a/b/" gives "/a"), or an empty string when
// `path` has no parent that could be created.
std::string parent_path(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) {
    return {};
  }
  size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) {
    return {};
  }
  if (slash == 0) {
    return "/";
  }
  return path.substr(0, slash);
}

// Creates `path` and, when it is missing, its parent first. Returns 0 or the errno value.
int make_directories(const std::string& path) {
  if (path.empty()) {
    return ENOENT;
  }
  if (mkdir(path.c_str(), 0777) == 0) {
    return 0;
  }
  int error = errno;
  if (error == ENOENT) {
    std::string parent = parent_path(path);
    if (!parent.empty() && parent != path) {
      int parent_error = make_directories(parent);
      if (parent_error != 0) {
        return parent_error;
      }
      if (mkdir(path.c_str(), 0777) == 0) {
        return 0;
      }
      error = errno;
    }
  }
  // A directory that is already there (or that another process has just made) is what the
  // caller asked for; anything else, a plain file included, is the failure mkdir reported.
  if (is_directory(path)) {
    return 0;
  }
  return error;
}

}  // namespace

std::optional<std::string> data_base_dir() {
  // Only an absolute value counts: a relative one would make the data move with the working
  // directory, so the base directory convention says to ignore it.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    return std::string(xdg);
  }
  std::optional<std::string> home = home_dir();
  if (!home) {
    return std::nullopt;
  }
  return join_path(*home, ".local/share");
}

std::optional<std::string> app_data_dir(std::string_view app_id) {
  std::optional<std::string> base = data_base_dir();
  if (!base) {
    return std::nullopt;
  }
  return join_path(*base, app_id);
}

Result<DataDir> DataDir::at(std::string path) {
  if (path.empty() || path.front() != '/') return Error{path, "not an absolute path"};
  return Result<DataDir>::success(DataDir(std::move(path)));
}

std::string DataDir::file(std::string_view name) const { return join_path(path_, name); }

Result<std::optional<DataDir>> prepare_app_data_dir(std::string_view app_id) {
  std::optional<std::string> dir = app_data_dir(app_id);
  if (!dir) return Result<std::optional<DataDir>>::success(std::nullopt);
  Result<DataDir> folder = DataDir::at(std::move(*dir));
  if (!folder.ok()) return folder.error();
  if (Result<Nothing> made = create_directories(folder.value().path()); !made.ok()) {
    return made.error();
  }
  return Result<std::optional<DataDir>>::success(std::move(folder.value()));
}

Result<std::string> data_path(const std::optional<DataDir>& dir, std::string_view name) {
  if (!dir) return Error{"application data directory", "unknown path"};
  return Result<std::string>::success(dir->file(name));
}

Result<Nothing> create_directories(const std::string& path) {
  int error = make_directories(path);
  if (error == 0) {
    return Result<Nothing>::success({});
  }
  return os_error(path, error);
}

}  // namespace mirvo
