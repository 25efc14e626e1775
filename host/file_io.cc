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
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return Result<Nothing>::failure(os_error_text(error));
    }
    written += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return Result<Nothing>::failure(os_error_text(errno));
  return Result<Nothing>::success({});
}

}  // namespace mirvo
