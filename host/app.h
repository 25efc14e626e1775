// Start-up of the host: the toolkit, the application object and the main window.
#pragma once

namespace mirvo {

// Exit status after a start-up failure.
inline constexpr int kStartupFailureStatus = 101;

// Starts GTK, opens the main window and runs the main loop until the window is closed. A
// file among the arguments is loaded as a class file, as the page's import does.
// Returns the process's exit status: 0 after a normal end, 101 after a start-up failure
// (with a diagnostic on standard error).
int run(int argc, char** argv);

}  // namespace mirvo
