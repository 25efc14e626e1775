// export_class_file: saves a class file where the user chooses, through the save dialog.
#pragma once

#include "bridge/command_bridge.h"

namespace mirvo {

class WindowOps;

// The handler of export_class_file (keys suggestedName, then contents). It runs as a task on
// the worker pool; the worker waits for the save dialog, which is cancelled if the main window
// of `ops` closes first, and answers true, false when cancelled, or the error text.
CommandHandler export_class_file_handler(const WindowOps& ops);

}  // namespace mirvo
