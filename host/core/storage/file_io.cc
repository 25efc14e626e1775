#include "storage/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include <glib.h>

#include "base/gobject_ptr.h"

namespace mirvo {

namespace {

// Reads from `fd` into `out` until the end of the file, or until `out` holds more than
// `max_bytes`. Returns 0 or the errno value of the failing read.
int read_all(int fd, std::string& out, size_t max_bytes) {
  struct stat status {};
  if (fstat(fd, &status) == 0 && status.st_size > 0) {
    out.reserve(std::min(static_cast<size_t>(status.st_size), max_bytes));
  }
  char chunk[64 * 1024];
  while (out.size() <= max_bytes) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      out.append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      return 0;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

Result<std::string> read_whole_file(const std::string& path) {
  Result<std::optional<std::string>> read =
      read_file_up_to(path, std::numeric_limits<size_t>::max());
  if (!read.ok()) return read.error();
  return Result<std::string>::success(std::move(*read.value()));
}

Result<std::optional<std::string>> read_file_up_to(const std::string& path, size_t max_bytes) {
  using Outcome = Result<std::optional<std::string>>;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(path, errno);
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<unsigned long long>(status.st_size) > max_bytes) {
    ::close(fd);
    return Outcome::success(std::nullopt);
  }
  // A directory opens fine and fails here, with EISDIR, on the first read.
  std::string text;
  const int error = read_all(fd, text, max_bytes);
  ::close(fd);
  if (error != 0) return os_error(path, error);
  if (text.size() > max_bytes) return Outcome::success(std::nullopt);
  return Outcome::success(std::move(text));
}

Result<std::optional<std::string>> read_text_up_to(const std::string& path, size_t max_bytes) {
  Result<std::optional<std::string>> read = read_file_up_to(path, max_bytes);
  if (!read.ok() || !read.value()) return read;
  const std::string& bytes = *read.value();
  // GLib's repair also takes out zero bytes, so the text is whole as a C string too.
  g_autofree char* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  return Result<std::optional<std::string>>::success(std::string(valid));
}

Result<Nothing> write_whole_file(const std::string& path, std::string_view contents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return os_error(path, errno);
  size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      // A regular file never accepts zero bytes of a non-empty write; that counts as a full
      // device rather than looping forever.
      const int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      return os_error(path, error);
    }
    written += static_cast<size_t>(n);
  }
  // Some file systems (NFS, quotas) report a failed write only when the file is closed, so
  // close's result counts too. On Linux an interrupted close has still released the descriptor
  // and the data was already handed over, so EINTR is no failure.
  if (::close(fd) != 0 && errno != EINTR) return os_error(path, errno);
  return Result<Nothing>::success({});
}

Result<Nothing> replace_file(const std::string& path, std::string_view contents) {
  const std::string temp_path = path + ".tmp";
  Result<Nothing> written = write_whole_file(temp_path, contents);
  if (!written.ok()) {
    unlink(temp_path.c_str());
    return written;
  }
  if (std::rename(temp_path.c_str(), path.c_str()) != 0) {
    return os_error(path, errno);
  }
  return Result<Nothing>::success({});
}

bool is_valid_utf8(std::string_view bytes) {
  // GLib's validator stops at a zero byte, so the text is checked piece by piece between them.
  while (!bytes.empty()) {
    const size_t zero = bytes.find('\0');
    const std::string_view piece = bytes.substr(0, zero);
    if (!g_utf8_validate_len(piece.data(), piece.size(), nullptr)) return false;
    if (zero == std::string_view::npos) break;
    bytes.remove_prefix(zero + 1);
  }
  return true;
}

}  // namespace mirvo
