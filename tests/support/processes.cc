/*
 * Turns the text files of /proc into process records, memory sizes and times, and runs xdotool as
 * a child process. The tree functions build on one another: single records are parsed first,
 * linked by parent ID into the set below a root, then filtered by name and state. Nothing is
 * cached, so two calls may see different trees, and a process that ends in between is simply
 * absent or gives the fallback value. The xdotool call depends on the default main loop, which
 * delivers the child's exit while the wait iterates it.
 */
#include "processes.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>

#include "main_loop.h"

namespace mirvo::test_support {
namespace {

// A process may end at any moment, so a failed read is an ordinary empty result and no error is
// asked for.
std::optional<std::string> read_proc_file(pid_t pid, const char* name) {
  g_autofree gchar* text = nullptr;
  gsize length = 0;
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return std::nullopt;
  return std::string(text, length);
}

// With 100 ticks per second, 250 ticks give 2500 ms.
double ticks_to_ms(double ticks) {
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The number after `key` on its line of a /proc status-like text, or -1.
long field_kib(const std::string& text, std::string_view key) {
  // The key counts only at the start of a line; otherwise "Pss:" would also match the end of
  // "SwapPss:".
  const size_t at = text.starts_with(key) ? 0 : text.find("\n" + std::string(key));
  if (at == std::string::npos) return -1;
  // A match after the first line points at the newline, hence the extra 1. In "A: 1\nPss:   42 kB"
  // the match is at 4 and the value starts at 4 + 1 + 4 = 9; strtol skips the blanks and stops
  // before "kB".
  const size_t value = at + (at == 0 ? 0 : 1) + key.size();
  return std::strtol(text.c_str() + value, nullptr, 10);
}

}  // namespace

std::optional<ProcessInfo> read_process(pid_t pid) {
  const std::optional<std::string> stat = read_proc_file(pid, "stat");
  if (!stat) return std::nullopt;
  // The name may hold spaces and parentheses, so it runs up to the last ")".
  const size_t open = stat->find('(');
  const size_t close = stat->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcessInfo info;
  info.pid = pid;
  info.name = stat->substr(open + 1, close - open - 1);
  // The fields after the name, from field 3 (state) on.
  std::istringstream rest(stat->substr(close + 1));
  // Field n of the stat line sits at index n - 3, so the parent ID, field 4, is at index 1.
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  // Index 19, the start time, is the highest one read below, so 20 fields are needed.
  if (fields.size() < 20) return std::nullopt;
  info.state = fields[0].front();
  info.ppid = static_cast<pid_t>(std::atol(fields[1].c_str()));
  // utime and stime are fields 14 and 15, the start time field 22.
  info.cpu_ms = ticks_to_ms(std::atof(fields[11].c_str()) + std::atof(fields[12].c_str()));
  info.start_ticks = std::strtoull(fields[19].c_str(), nullptr, 10);
  return info;
}

std::vector<ProcessInfo> descendants(pid_t root) {
  std::vector<ProcessInfo> all;
  g_autoptr(GDir) proc = g_dir_open("/proc", 0, nullptr);
  if (proc == nullptr) return all;
  while (const char* entry = g_dir_read_name(proc)) {
    // Process directories are named by number; the other entries of /proc are skipped.
    if (!g_ascii_isdigit(entry[0])) continue;
    if (auto info = read_process(static_cast<pid_t>(std::atol(entry)))) all.push_back(*info);
  }
  // Walks down from the root over the one list read above. With root 10, process 11 under 10 and
  // 12 under 11, it finds 11 and then 12. The root itself is not included, and zombies are, with
  // state 'Z'.
  std::vector<ProcessInfo> found;
  std::vector<pid_t> frontier{root};
  while (!frontier.empty()) {
    const pid_t parent = frontier.back();
    frontier.pop_back();
    for (const ProcessInfo& p : all) {
      if (p.ppid == parent) {
        found.push_back(p);
        frontier.push_back(p.pid);
      }
    }
  }
  return found;
}

pid_t find_descendant(pid_t root, std::string_view prefix) {
  // The order is that of the walk, not of age, and zombies are not filtered out.
  for (const ProcessInfo& p : descendants(root)) {
    if (p.name.starts_with(prefix)) return p.pid;
  }
  return 0;
}

std::vector<ProcessInfo> web_processes(pid_t root) {
  std::vector<ProcessInfo> found;
  for (const ProcessInfo& p : descendants(root)) {
    if (p.name.starts_with(kWebProcessName) && p.state != 'Z') found.push_back(p);
  }
  return found;
}

pid_t youngest_web_process(pid_t root) {
  const ProcessInfo* youngest = nullptr;
  // Kept in a local because the pointer to the youngest points into it until the return.
  const std::vector<ProcessInfo> running = web_processes(root);
  for (const ProcessInfo& p : running) {
    // Start times are whole ticks and may be equal; the later one in the list then wins.
    if (youngest == nullptr || p.start_ticks >= youngest->start_ticks) youngest = &p;
  }
  return youngest != nullptr ? youngest->pid : 0;
}

double cpu_ms(pid_t pid) {
  const std::optional<ProcessInfo> info = read_process(pid);
  return info ? info->cpu_ms : 0;
}

// The time of a web process leaves the sum when it ends, so a later total can be smaller than an
// earlier one.
double web_cpu_ms(pid_t root) {
  double total = 0;
  for (const ProcessInfo& p : web_processes(root)) total += p.cpu_ms;
  return total;
}

long pss_kib(pid_t pid) {
  const std::optional<std::string> rollup = read_proc_file(pid, "smaps_rollup");
  return rollup ? field_kib(*rollup, "Pss:") : -1;
}

long rss_kib(pid_t pid) {
  // A zombie has no VmRSS line, which gives -1 just as an unreadable file does.
  const std::optional<std::string> status = read_proc_file(pid, "status");
  return status ? field_kib(*status, "VmRSS:") : -1;
}

double exec_epoch_ms(pid_t pid) {
  const double now_ms = static_cast<double>(g_get_real_time()) / 1000.0;
  const std::optional<ProcessInfo> info = read_process(pid);
  if (!info) return now_ms;
  // The start time counts from boot, so it is set against the boot-time clock.
  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  const double boot_ms =
      static_cast<double>(boot.tv_sec) * 1e3 + static_cast<double>(boot.tv_nsec) / 1e6;
  // The bracket is the age of the process. With 50000 ms since boot and a start at 42000 ms, it is
  // 8000 ms, which is taken off the current wall-clock time.
  return now_ms - (boot_ms - ticks_to_ms(static_cast<double>(info->start_ticks)));
}

std::string run_xdotool(const std::vector<std::string>& args, int timeout_ms) {
  // The array borrows the texts of the arguments and must end with a null pointer; the casts only
  // satisfy the C signature.
  std::vector<gchar*> argv{const_cast<gchar*>("xdotool")};
  for (const std::string& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
  argv.push_back(nullptr);
  g_autoptr(GError) error = nullptr;
  GPid pid = 0;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would reap the child itself, and the watch below could
  // not get its exit status.
  if (!g_spawn_async(nullptr, argv.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &pid, &error)) {
    return std::string("cannot run xdotool: ") + (error != nullptr ? error->message : "?");
  }
  // The watch may fire after a timed-out wait, so it owns what it writes to.
  struct Outcome {
    bool done = false;
    int status = 0;
  };
  auto outcome = std::make_shared<Outcome>();
  g_child_watch_add(
      pid,
      [](GPid child, gint status, gpointer data) {
        // Takes back the heap-allocated shared pointer passed as user data and frees it when the
        // callback returns.
        std::unique_ptr<std::shared_ptr<Outcome>> held(
            static_cast<std::shared_ptr<Outcome>*>(data));
        (*held)->done = true;
        (*held)->status = status;
        g_spawn_close_pid(child);
      },
      new std::shared_ptr<Outcome>(outcome));
  // A timeout does not end xdotool; the watch stays in place and reaps it if the main loop still
  // runs when it exits.
  if (!wait_until([&] { return outcome->done; }, timeout_ms)) return "xdotool did not finish";
  g_autoptr(GError) failed = nullptr;
  // Succeeds only for a normal exit with code 0; another code or a signal sets the error that is
  // read next.
  if (!g_spawn_check_wait_status(outcome->status, &failed)) {
    return std::string("xdotool failed: ") + failed->message;
  }
  return "";
}

}  // namespace mirvo::test_support
