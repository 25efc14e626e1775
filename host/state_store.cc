#include "state_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <glib.h>

#include "data_dir.h"
#include "file_io.h"

namespace mirvo {

namespace {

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

// Reads everything from `fd` into `out`. Returns 0 or the errno value of the failing read.
int read_all(int fd, std::string& out) {
  struct stat status {};
  if (fstat(fd, &status) == 0 && status.st_size > 0) {
    out.reserve(static_cast<size_t>(status.st_size));
  }
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      out.append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      return 0;
    } else if (errno != EINTR) {
      return errno;
    }
  }
}

// Reads the whole file at `path`. Returns 0 or the errno value of the failing step.
int read_file(const std::string& path, std::string& out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  // A directory opens fine and fails here, with EISDIR, on the first read.
  int error = read_all(fd, out);
  close(fd);
  return error;
}

}  // namespace

Result<std::string> StateStore::state_file() const {
  std::optional<std::string> dir = app_data_dir(app_id_);
  if (!dir) {
    return Result<std::string>::failure("unknown path");
  }
  std::string error = create_directories(*dir);
  if (!error.empty()) {
    return Result<std::string>::failure(std::move(error));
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
  std::string text;
  int error = read_file(path.value(), text);
  if (error != 0) {
    return LoadResult::failure(os_error_text(error));
  }
  if (!is_valid_utf8(text)) {
    return LoadResult::failure("stream did not contain valid UTF-8");
  }
  return LoadResult::success(std::move(text));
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
    return written;
  }
  if (std::rename(temp_path.c_str(), path.value().c_str()) != 0) {
    return Result<Nothing>::failure(os_error_text(errno));
  }
  return Result<Nothing>::success({});
}

}  // namespace mirvo
