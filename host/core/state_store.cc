#include "state_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <glib.h>

#include "data_dir.h"
#include "file_io.h"

namespace mirvo {

namespace {

using nlohmann::json;

constexpr std::string_view kStateFileName = "sinif-durumu.json";
constexpr std::string_view kTempSuffix = ".tmp";

// True when `bytes` is valid UTF-8. U+0000 is a valid character, but GLib's validator stops at
// a zero byte, so the text is checked piece by piece between zero bytes.
bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t zero = bytes.find('\0');
    std::string_view piece = bytes.substr(0, zero);
    if (!g_utf8_validate_len(piece.data(), piece.size(), nullptr)) {
      return false;
    }
    if (zero == std::string_view::npos) {
      break;
    }
    bytes.remove_prefix(zero + 1);
  }
  return true;
}

}  // namespace

CommandAnswer load_state_answer(const StateStore& store) {
  Result<std::optional<std::string>> loaded = store.load_state();
  if (!loaded.ok()) {
    return CommandAnswer::failure(loaded.error());
  }
  std::optional<std::string>& text = loaded.value();
  return CommandAnswer::success(text ? json(std::move(*text)) : json(nullptr));
}

CommandAnswer save_state_answer(const StateStore& store, std::string_view contents) {
  Result<Nothing> saved = store.save_state(contents);
  if (!saved.ok()) {
    return CommandAnswer::failure(saved.error());
  }
  return CommandAnswer::success(nullptr);
}

Result<std::string> StateStore::state_file() const {
  std::optional<std::string> dir = app_data_dir(app_id_);
  if (!dir) {
    return Result<std::string>::failure({"application data directory", "unknown path"});
  }
  Result<Nothing> made = create_directories(*dir);
  if (!made.ok()) {
    return Result<std::string>::failure(made.error());
  }
  std::string path = std::move(*dir);
  path += '/';
  path += kStateFileName;
  return Result<std::string>::success(std::move(path));
}

Result<std::optional<std::string>> StateStore::load_state() const {
  using LoadResult = Result<std::optional<std::string>>;
  Result<std::string> path = state_file();
  if (!path.ok()) {
    return LoadResult::failure(path.error());
  }
  // Whatever keeps us from seeing the file (it is missing, the directory cannot be searched)
  // means the page starts as on a first run, so it is no failure.
  struct stat status {};
  if (stat(path.value().c_str(), &status) != 0) {
    return LoadResult::success(std::nullopt);
  }
  Result<std::string> text = read_whole_file(path.value());
  if (!text.ok()) {
    return LoadResult::failure(text.error());
  }
  if (!is_valid_utf8(text.value())) {
    return LoadResult::failure({path.value(), "stream did not contain valid UTF-8"});
  }
  return LoadResult::success(std::move(text.value()));
}

Result<Nothing> StateStore::save_state(std::string_view contents) const {
  Result<std::string> path = state_file();
  if (!path.ok()) {
    return Result<Nothing>::failure(path.error());
  }
  // The text goes to a temporary file first and is then renamed over the state file, so the
  // state file always holds one complete text, the old or the new, even if the process dies
  // half-way. Flushing to stable storage is deliberately left out: a save happens on every
  // keystroke on the UI thread, and the rename alone covers a crash of the process.
  std::string temp_path = path.value();
  temp_path += kTempSuffix;
  Result<Nothing> written = write_whole_file(temp_path, contents);
  if (!written.ok()) {
    // A partly written temporary file is of no use to anyone and would hold on to the space
    // that a full disk lacks.
    unlink(temp_path.c_str());
    return written;
  }
  // A failed rename leaves the complete new text in the temporary file.
  if (std::rename(temp_path.c_str(), path.value().c_str()) != 0) {
    return Result<Nothing>::failure(os_error(path.value(), errno));
  }
  return Result<Nothing>::success({});
}

}  // namespace mirvo
