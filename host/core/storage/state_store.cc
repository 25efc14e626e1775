#include "storage/state_store.h"

#include <sys/stat.h>

#include "storage/data_dir.h"
#include "storage/file_io.h"

namespace mirvo {

namespace {

constexpr std::string_view kStateFileName = "sinif-durumu.json";

}  // namespace

Result<std::string> StateStore::state_file() const {
  Result<std::string> path = data_path(data_dir_, kStateFileName);
  if (!path.ok()) {
    return path;
  }
  // Made again if it has gone since the start: the teacher's class is saved all the same.
  Result<Nothing> made = create_directories(data_dir_->path());
  if (!made.ok()) {
    return made.error();
  }
  return path;
}

Result<std::optional<std::string>> StateStore::load_state() const {
  using LoadResult = Result<std::optional<std::string>>;
  Result<std::string> path = state_file();
  if (!path.ok()) {
    return path.error();
  }
  // Whatever keeps us from seeing the file (it is missing, the directory cannot be searched)
  // means the page starts as on a first run, so it is no failure.
  struct stat status {};
  if (stat(path.value().c_str(), &status) != 0) {
    return LoadResult::success(std::nullopt);
  }
  Result<std::string> text = read_whole_file(path.value());
  if (!text.ok()) {
    return text.error();
  }
  if (!is_valid_utf8(text.value())) {
    return Error{path.value(), "stream did not contain valid UTF-8"};
  }
  return LoadResult::success(std::move(text.value()));
}

Result<Nothing> StateStore::save_state(std::string_view contents) const {
  Result<std::string> path = state_file();
  if (!path.ok()) {
    return path.error();
  }
  // A save happens on every keystroke on the UI thread: the rename alone covers a crash of
  // the process, so nothing is flushed to stable storage.
  return replace_file(path.value(), contents);
}

}  // namespace mirvo
