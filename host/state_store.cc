#include "state_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <glib.h>

#include "data_dir.h"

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

// Writes all of `bytes` to `fd`, going on after short writes and interruptions. Returns 0 or the
// errno value of the failing write.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EINTR) {
      return errno;
    } else if (n == 0) {
      // A regular file never accepts zero bytes of a non-empty write; treat it as a full
      // device rather than looping forever.
      return ENOSPC;
    }
  }
  return 0;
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

// Creates or truncates `path` and writes `bytes` into it. Returns 0 or the errno value of the
// failing step; on failure the file may remain, partly written.
int write_file(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return errno;
  }
  int error = write_all(fd, bytes);
  // Some file systems (NFS, quotas) report a failed write only when the file is closed, so
  // close's result counts too. On Linux an interrupted close has still released the
  // descriptor and the data was already handed over, so EINTR is no failure.
  if (close(fd) != 0 && error == 0 && errno != EINTR) {
    error = errno;
  }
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
  int error = write_file(temp_path, contents);
  if (error != 0) {
    return Result<Nothing>::failure(os_error_text(error));
  }
  if (std::rename(temp_path.c_str(), path.value().c_str()) != 0) {
    return Result<Nothing>::failure(os_error_text(errno));
  }
  return Result<Nothing>::success({});
}

}  // namespace mirvo
