// export_class_file: saves a class file where the user chooses, through the save dialog.
#pragma once

#include "bridge/command_bridge.h"
#include "window_bound.h"

namespace mirvo {

// The handler of export_class_file (keys suggestedName, then contents). The save dialog opens
// on the UI thread and is cancelled if the window that `window` follows closes first; the file
// is written on the worker pool. Answers true, false when cancelled, or the error text.
// `window` must outlive the bridge.
CommandHandler export_class_file_handler(const WindowBound& window);

}  // namespace mirvo
