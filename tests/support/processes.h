// What the tests and benchmarks read about processes: the tree below this one, its web
// processes, their memory and CPU time, all from /proc; and xdotool, run while the main loop
// keeps the window answering.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvo::test_support {

// The kernel cuts command names at 15 characters.
inline constexpr std::string_view kWebProcessName = "WebKitWebProces";

// One process as /proc/PID/stat describes it.
struct ProcessInfo {
  pid_t pid = 0;
  pid_t ppid = 0;
  std::string name;
  char state = 0;                      // 'R', 'S', ... and 'Z' for a zombie
  double cpu_ms = 0;                   // user + system time so far
  unsigned long long start_ticks = 0;  // clock ticks after boot when it was executed
};

// The process `pid`, or nothing once it is gone.
std::optional<ProcessInfo> read_process(pid_t pid);

// Every living descendant of `root`: children, grandchildren and so on, so that a web
// process below a sandbox launcher counts too.
std::vector<ProcessInfo> descendants(pid_t root);

// The first descendant of `root` whose name starts with `prefix` ("WebKitNetworkPr"), or 0.
pid_t find_descendant(pid_t root, std::string_view prefix);

// The web processes below `root` that still run (zombies left out).
std::vector<ProcessInfo> web_processes(pid_t root);

// The youngest running web process below `root`, or 0. The processes of windows closed
// earlier may linger a while, and they are older.
pid_t youngest_web_process(pid_t root);

// CPU time (user + system) used so far by `pid`, in ms, or 0 when it cannot be read.
double cpu_ms(pid_t pid);

// CPU time of all the web processes below `root` together, in ms.
double web_cpu_ms(pid_t root);

// Proportional set size (smaps_rollup) of `pid` in KiB, or -1 when it cannot be read.
long pss_kib(pid_t pid);

// Resident memory (VmRSS) of `pid` in KiB, or -1 when it cannot be read.
long rss_kib(pid_t pid);

// When `pid` was executed, in milliseconds since the epoch (to a clock tick, 10 ms).
double exec_epoch_ms(pid_t pid);

// Runs xdotool with `args` and waits up to `timeout_ms` for it to end, iterating the main
// loop meanwhile so that its input reaches a window that answers. Returns what went wrong,
// or an empty text when xdotool ran and succeeded.
std::string run_xdotool(const std::vector<std::string>& args, int timeout_ms = 10000);

}  // namespace mirvo::test_support
