// Additions to the integration harness, header-only: memory of the host and its web
// processes, a collector for the page's script errors, and the host's message boxes.
#pragma once

#include <gtk/gtk.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace mirvo::testing {

// --- Processes ---------------------------------------------------------------------------------

struct ProcInfo {
  pid_t pid = 0;
  pid_t ppid = 0;
  std::string comm;
};

// The field after the command name in /proc/PID/stat; the name itself may hold spaces and
// parentheses, so it is taken up to the last ")".
inline bool read_proc(pid_t pid, ProcInfo& out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  out.pid = pid;
  out.comm = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 2));
  char state = 0;
  rest >> state >> out.ppid;
  return true;
}

// Every living descendant of `root` (children, grandchildren, ...).
inline std::vector<ProcInfo> descendants(pid_t root) {
  std::vector<ProcInfo> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcInfo p;
    if (read_proc(static_cast<pid_t>(std::stol(name)), p)) all.push_back(p);
  }
  std::vector<ProcInfo> found;
  std::vector<pid_t> frontier{root};
  while (!frontier.empty()) {
    const pid_t parent = frontier.back();
    frontier.pop_back();
    for (const ProcInfo& p : all) {
      if (p.ppid == parent) {
        found.push_back(p);
        frontier.push_back(p.pid);
      }
    }
  }
  return found;
}

// The first descendant of this process whose command name starts with `prefix` (the kernel
// cuts names at 15 characters: "WebKitWebProces", "WebKitNetworkPr"), or 0.
inline pid_t find_child_process(const std::string& prefix) {
  for (const ProcInfo& p : descendants(getpid())) {
    if (p.comm.rfind(prefix, 0) == 0) return p.pid;
  }
  return 0;
}

// Resident memory of a process in KiB (VmRSS), or -1 when it cannot be read.
inline long rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// --- The page's script errors ----------------------------------------------------------------

// Script run in the page: keeps every uncaught error and unhandled rejection in
// window.__scriptErrors. Installing it twice keeps the first collector.
inline const char* kInstallErrorCollector = R"JS(
  if (!window.__scriptErrors) {
    window.__scriptErrors = [];
    window.addEventListener('error', (e) => {
      window.__scriptErrors.push('error: ' + (e.message || String(e.error)) + ' at ' +
                                 (e.filename || '?') + ':' + (e.lineno || 0));
    });
    window.addEventListener('unhandledrejection', (e) => {
      const r = e.reason;
      window.__scriptErrors.push('unhandled rejection: ' + (r && r.stack ? r.stack : String(r)));
    });
  }
  return true;
)JS";

inline const char* kReadScriptErrors = "return window.__scriptErrors || ['collector missing'];";

// --- Message boxes -----------------------------------------------------------------------------

// The message texts of the visible message boxes (the line below the heading "Mirvo").
inline std::vector<std::string> message_box_texts(GtkWindow* main) {
  std::vector<std::string> texts;
  for (GtkWindow* w : other_toplevels(main)) {
    if (!GTK_IS_MESSAGE_DIALOG(w)) continue;
    gchar* primary = nullptr;
    gchar* secondary = nullptr;
    g_object_get(w, "text", &primary, "secondary-text", &secondary, nullptr);
    texts.push_back(secondary != nullptr ? secondary : (primary != nullptr ? primary : ""));
    g_free(primary);
    g_free(secondary);
  }
  return texts;
}

inline void close_message_boxes(GtkWindow* main) {
  for (GtkWindow* w : other_toplevels(main)) {
    if (GTK_IS_MESSAGE_DIALOG(w)) gtk_widget_destroy(GTK_WIDGET(w));
  }
  spin(30);
}

// Waits for exactly one message box over `main` and returns its text, closing it; otherwise
// says what came instead.
inline std::string take_message(GtkWindow* main, int timeout_ms) {
  if (!wait_until([&] { return !message_box_texts(main).empty(); }, timeout_ms))
    return "(no message)";
  spin(300);  // a second box would show up by now
  const auto texts = message_box_texts(main);
  close_message_boxes(main);
  if (texts.size() != 1) return "(" + std::to_string(texts.size()) + " messages)";
  return texts.front();
}

}  // namespace mirvo::testing
