#include "sandbox.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <utility>

namespace mirvo {
namespace {

// Frees only the library's description of the filter; the filter in the kernel stays.
struct FilterFree {
  void operator()(void* ctx) const { seccomp_release(ctx); }
};

Result<Nothing> set_limit(int resource, uint64_t value, const char* name) {
  const rlimit limit{value, value};
  if (setrlimit(resource, &limit) != 0) return os_error(name, errno);
  return Result<Nothing>::success({});
}

}  // namespace

Result<Nothing> enter_sandbox(const SandboxLimits& limits) {
  using Outcome = Result<Nothing>;
  for (const auto& [resource, value, name] :
       {std::tuple{RLIMIT_AS, limits.address_space_bytes, "RLIMIT_AS"},
        std::tuple{RLIMIT_CPU, limits.cpu_seconds, "RLIMIT_CPU"},
        std::tuple{RLIMIT_FSIZE, limits.file_size_bytes, "RLIMIT_FSIZE"},
        std::tuple{RLIMIT_CORE, uint64_t{0}, "RLIMIT_CORE"}}) {
    if (Outcome set = set_limit(resource, value, name); !set.ok()) return set;
  }

  std::unique_ptr<void, FilterFree> filter(seccomp_init(SCMP_ACT_ALLOW));
  if (!filter) return Error{"seccomp", "the filter cannot be made"};
  const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
  const uint32_t absent = SCMP_ACT_ERRNO(ENOSYS);
  int failed = 0;
  const auto rule = [&](uint32_t action, int call, std::initializer_list<scmp_arg_cmp> args = {}) {
    if (failed != 0) return;
    failed = seccomp_rule_add_array(filter.get(), action, call, static_cast<unsigned>(args.size()),
                                    args.size() > 0 ? args.begin() : nullptr);
  };

  for (int call : {SCMP_SYS(socket),
                   SCMP_SYS(socketpair),
                   SCMP_SYS(execve),
                   SCMP_SYS(execveat),
                   SCMP_SYS(fork),
                   SCMP_SYS(vfork),
                   SCMP_SYS(creat),
                   SCMP_SYS(rename),
                   SCMP_SYS(renameat),
                   SCMP_SYS(renameat2),
                   SCMP_SYS(link),
                   SCMP_SYS(linkat),
                   SCMP_SYS(symlink),
                   SCMP_SYS(symlinkat),
                   SCMP_SYS(unlink),
                   SCMP_SYS(unlinkat),
                   SCMP_SYS(mkdir),
                   SCMP_SYS(mkdirat),
                   SCMP_SYS(rmdir),
                   SCMP_SYS(mknod),
                   SCMP_SYS(mknodat),
                   SCMP_SYS(chmod),
                   SCMP_SYS(fchmodat),
                   SCMP_SYS(chown),
                   SCMP_SYS(fchownat),
                   SCMP_SYS(lchown),
                   SCMP_SYS(truncate),
                   SCMP_SYS(ptrace),
                   SCMP_SYS(process_vm_writev),
                   SCMP_SYS(memfd_create),
                   SCMP_SYS(tkill),
                   SCMP_SYS(rt_sigqueueinfo),
                   SCMP_SYS(rt_tgsigqueueinfo),
                   SCMP_SYS(pidfd_send_signal)}) {
    rule(refuse, call);
  }
  for (int call : {SCMP_SYS(clone3), SCMP_SYS(openat2), SCMP_SYS(io_uring_setup)}) {
    rule(absent, call);
  }
  // A new thread is a clone with CLONE_THREAD; anything else would be a new process.
  rule(refuse, SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)});
  // Reading is all the process opens files for.
  for (const auto& [call, flags_arg] :
       {std::pair{SCMP_SYS(open), 1}, std::pair{SCMP_SYS(openat), 2}}) {
    for (scmp_datum_t bits : {scmp_datum_t{O_WRONLY}, scmp_datum_t{O_RDWR}, scmp_datum_t{O_CREAT},
                              scmp_datum_t{O_TRUNC}}) {
      const scmp_arg_cmp has_bit{static_cast<unsigned>(flags_arg), SCMP_CMP_MASKED_EQ, bits, bits};
      rule(refuse, call, {has_bit});
    }
  }
  // Signals only to itself (abort() raises one).
  const auto self = static_cast<scmp_datum_t>(getpid());
  rule(refuse, SCMP_SYS(kill), {SCMP_A0(SCMP_CMP_NE, self)});
  rule(refuse, SCMP_SYS(tgkill), {SCMP_A0(SCMP_CMP_NE, self)});
  if (failed != 0) return os_error("seccomp rule", -failed);
  if (const int loaded = seccomp_load(filter.get()); loaded != 0) {
    return os_error("seccomp", -loaded);
  }
  return Outcome::success({});
}

}  // namespace mirvo
