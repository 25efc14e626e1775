// The application data directory (XDG base directory convention).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace mirvo {

// The XDG data base directory: $XDG_DATA_HOME when it is an absolute path; otherwise the
// home directory ($HOME when it is an absolute path, else the user database entry of the
// current user id) joined with ".local/share". Nothing when no home directory can be found.
std::optional<std::string> data_base_dir();

// data_base_dir() joined with `app_id`. Does not create anything.
std::optional<std::string> app_data_dir(std::string_view app_id);

// The folder that a store keeps its files in: an absolute path, made once and handed on. It is
// a type of its own, never converted from a bare string, so that an application id or a
// relative name given by mistake cannot become a folder under the working directory.
class DataDir {
 public:
  // The folder at `path`; fails, naming it, unless it is absolute. Does not create anything.
  static Result<DataDir> at(std::string path);

  const std::string& path() const { return path_; }
  // `name` inside the folder, joined by one "/".
  std::string file(std::string_view name) const;

  bool operator==(const DataDir&) const = default;

 private:
  explicit DataDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The application data directory, computed once at start and handed to whatever keeps files
// there: app_data_dir(app_id), created with every missing parent. Nothing when no home
// directory can be found; the error, naming the directory, when it cannot be created.
Result<std::optional<DataDir>> prepare_app_data_dir(std::string_view app_id);

// `name` inside the application data directory `dir`, or the failure "unknown path" when no
// directory could be determined.
Result<std::string> data_path(const std::optional<DataDir>& dir, std::string_view name);

// Creates `path` with every missing parent (mode 0777 before the umask). An existing
// directory is no failure. A failure names `path`.
Result<Nothing> create_directories(const std::string& path);

}  // namespace mirvo
