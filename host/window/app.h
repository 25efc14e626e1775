// Start-up of the host: the toolkit, the application object and the main window.
#pragma once

namespace mirvo {

// Exit status after a start-up failure.
inline constexpr int kStartupFailureStatus = 101;

// Makes this process Mirvo's before any window opens: the program name (which becomes the
// window class that the desktop entry names), the application name, the toolkit with its own
// options taken out of `argc`/`argv` (both may be null), and where the web process paints.
// The program, the integration tests and the benchmarks all start with it, so that their
// windows are made the same way. Returns false when the toolkit cannot open a display.
bool prepare_process(int* argc, char*** argv);

// Starts GTK, opens the main window and runs the main loop until the window is closed. A
// file among the arguments is loaded as a class file, as the page's import does.
// Returns the process's exit status: 0 after a normal end, 101 after a start-up failure
// (with a diagnostic on standard error).
int run(int argc, char** argv);

}  // namespace mirvo
