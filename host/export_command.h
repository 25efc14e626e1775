// export_class_file: saves a class file where the user chooses, through the save dialog.
#pragma once

#include "command_bridge.h"

namespace mirvo {

// Registers export_class_file (keys suggestedName, then contents). It runs as a task on the
// worker pool; the worker waits for the save dialog and answers true, false when cancelled,
// or the error text.
void add_export_command(CommandBridge& bridge);

}  // namespace mirvo
