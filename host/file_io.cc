#include "file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "data_dir.h"

namespace mirvo {

Result<Nothing> write_whole_file(const std::string& path, std::string_view contents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Result<Nothing>::failure(os_error_text(errno));
  size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      // A regular file never accepts zero bytes of a non-empty write; that counts as a full
      // device rather than looping forever.
      const int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      return Result<Nothing>::failure(os_error_text(error));
    }
    written += static_cast<size_t>(n);
  }
  // Some file systems (NFS, quotas) report a failed write only when the file is closed, so
  // close's result counts too. On Linux an interrupted close has still released the descriptor
  // and the data was already handed over, so EINTR is no failure.
  if (::close(fd) != 0 && errno != EINTR) return Result<Nothing>::failure(os_error_text(errno));
  return Result<Nothing>::success({});
}

}  // namespace mirvo
