#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mirvo {

namespace {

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

}  // namespace

Result<std::string> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Result<std::string>::failure(os_error(path, errno));
  // A directory opens fine and fails here, with EISDIR, on the first read.
  std::string text;
  const int error = read_all(fd, text);
  ::close(fd);
  if (error != 0) return Result<std::string>::failure(os_error(path, error));
  return Result<std::string>::success(std::move(text));
}

Result<Nothing> write_whole_file(const std::string& path, std::string_view contents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Result<Nothing>::failure(os_error(path, errno));
  size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      // A regular file never accepts zero bytes of a non-empty write; that counts as a full
      // device rather than looping forever.
      const int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      return Result<Nothing>::failure(os_error(path, error));
    }
    written += static_cast<size_t>(n);
  }
  // Some file systems (NFS, quotas) report a failed write only when the file is closed, so
  // close's result counts too. On Linux an interrupted close has still released the descriptor
  // and the data was already handed over, so EINTR is no failure.
  if (::close(fd) != 0 && errno != EINTR) return Result<Nothing>::failure(os_error(path, errno));
  return Result<Nothing>::success({});
}

}  // namespace mirvo
