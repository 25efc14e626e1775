// mirvo_processes: the process-tree reader of processes.h for the shell and Python scripts
// of the end-to-end tests and the benchmarks, so that all of them read /proc one way.
//
//   mirvo_processes web PID      the youngest running web process below PID (exit 1: none)
//   mirvo_processes memory PID   {"ui": {...}, "web": {...}, "network": {...}}: PSS and RSS in
//                                KiB of PID and of its web and network processes
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "processes.h"

namespace {

using mirvo::test_support::ProcessInfo;

nlohmann::json memory_of(pid_t pid) {
  return {{"pss", mirvo::test_support::pss_kib(pid)}, {"rss", mirvo::test_support::rss_kib(pid)}};
}

int usage() {
  std::fprintf(stderr, "usage: mirvo_processes web PID | memory PID\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string_view mode = argv[1];
  const auto root = static_cast<pid_t>(std::atol(argv[2]));
  if (root <= 0) return usage();
  if (mode == "web") {
    const pid_t web = mirvo::test_support::youngest_web_process(root);
    if (web == 0) return 1;
    std::printf("%d\n", static_cast<int>(web));
    return 0;
  }
  if (mode == "memory") {
    nlohmann::json sample = {{"ui", memory_of(root)}};
    for (const ProcessInfo& p : mirvo::test_support::descendants(root)) {
      if (p.name.starts_with(mirvo::test_support::kWebProcessName) && p.state != 'Z') {
        sample["web"] = memory_of(p.pid);
      } else if (p.name.starts_with("WebKitNetworkPr")) {
        sample["network"] = memory_of(p.pid);
      }
    }
    std::printf("%s\n", sample.dump().c_str());
    return 0;
  }
  return usage();
}
