// Every command the host answers, in one list: its name, its text arguments, its channel and
// what runs it. Nothing registers a command anywhere else.
#pragma once

#include "bridge/command_bridge.h"
#include "lists/sheet_file.h"
#include "school/school_files.h"
#include "storage/class_shelf.h"
#include "storage/state_store.h"

namespace mirvo {

// The handlers that only the window layer can run: the save dialog and the window itself.
// Each must answer on the UI thread, exactly once.
struct WindowHandlers {
  CommandHandler export_class_file;  // {suggestedName, contents} -> true, or false if cancelled
  CommandHandler set_fullscreen;     // {on} -> null
  CommandHandler is_fullscreen;      // {} -> the state last asked for
  CommandHandler alert;              // {text} -> null at once; the box stays until answered
};

// Registers every command on `bridge`. The state and shelf commands keep their own copies of
// `store` and `shelf`. The shelf's commands run on GLib's worker pool, so that many classes
// with photos never hold up the window; their answers come on the thread that made the call
// (the UI thread), from its main loop. So do spreadsheet reads, each by its own
// sandboxed `sheet_reader` child, and the school's files, from the folders of `school` (none
// unless given).
void add_host_commands(CommandBridge& bridge, const StateStore& store, const ClassShelf& shelf,
                       WindowHandlers window,
                       const SheetReader& sheet_reader = {find_sheet_reader()},
                       const SchoolFiles& school = SchoolFiles());

}  // namespace mirvo
