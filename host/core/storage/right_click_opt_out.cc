#include "storage/right_click_opt_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <utility>

namespace mirvo {

RightClickOptOut::RightClickOptOut(std::string folder, pid_t pid)
    : path_(std::move(folder) + "/" + std::to_string(pid)) {}

RightClickOptOut::~RightClickOptOut() { set_active(false); }

void RightClickOptOut::set_active(bool active) {
  if (active == made_) return;
  if (!active) {
    ::unlink(path_.c_str());
    made_ = false;
    return;
  }
  // The folder is writable by everyone. O_EXCL with O_NOFOLLOW never follows a link planted
  // under this name and never opens a file that is already there.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    made_ = true;
    return;
  }
  // A plain file of this user's under this name is left from an earlier program with the same
  // id that did not end normally: it is taken over, so that it goes when the focus does.
  // Anything else (a link, another user's file) is left alone.
  struct stat status {};
  if (errno == EEXIST && ::lstat(path_.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_uid == ::geteuid()) {
    made_ = true;
  }
}

}  // namespace mirvo
