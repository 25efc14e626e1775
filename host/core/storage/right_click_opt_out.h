// RightClickOptOut: tells a board's touch service to leave this program's touches alone.
#pragma once

#include <sys/types.h>

#include <string>

namespace mirvo {

// Some classroom boards run a touch service that holds every touch until the finger lifts and
// turns a still, long touch into a right-click. It leaves touches alone while its opt-out
// folder holds a file named with the process id of a living program. The window keeps such a
// file there while it has the focus, so that children's touches, long presses included, reach
// the page as they happen; it is removed when the focus goes and when the program ends.
//
// Nothing is written but one empty file; where the folder is missing or cannot be written,
// nothing happens and nothing is said, since most computers have no such service.
class RightClickOptOut {
 public:
  // `folder` is the service's opt-out folder and `pid` the id that names the file.
  RightClickOptOut(std::string folder, pid_t pid);
  RightClickOptOut(const RightClickOptOut&) = delete;
  RightClickOptOut& operator=(const RightClickOptOut&) = delete;
  // Removes the file if this program made it.
  ~RightClickOptOut();

  // The window gained (true) or lost (false) the focus.
  void set_active(bool active);

  // The file's path, whether or not it exists.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  // True while the file exists because this program made it.
  bool made_ = false;
};

}  // namespace mirvo
