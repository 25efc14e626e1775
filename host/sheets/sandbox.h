// The sheet reader's sandbox: what the process gives up before it reads an untrusted file.
#pragma once

#include <cstdint>

#include "base/result.h"

namespace mirvo {

struct SandboxLimits {
  uint64_t address_space_bytes = uint64_t{512} * 1024 * 1024;
  uint64_t cpu_seconds = 10;
  // The largest file the process may write: its standard output is a file, so this caps it.
  uint64_t file_size_bytes;
};

// Lowers the process's limits (RLIMIT_AS, RLIMIT_CPU, RLIMIT_FSIZE, no core files), hard and
// soft, then installs a seccomp filter that refuses, with EPERM: sockets; starting a program
// (execve, execveat) and new processes (fork, vfork, clone without CLONE_THREAD; clone3 says
// it does not exist, so threads fall back to clone); opening a file for writing or creating
// one (open and openat with a write mode, O_CREAT or O_TRUNC; openat2, whose flags a filter
// cannot see; creat) and changing the file system (rename, link, unlink, mkdir, chmod,
// truncate and their relatives); io_uring, which would go around the filter; signals to
// other processes and ptrace. Irreversible: nothing in the process can lift it again.
[[nodiscard]] Result<Nothing> enter_sandbox(const SandboxLimits& limits);

}  // namespace mirvo
