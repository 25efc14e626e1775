// run_on_worker: the one way the host does work away from the UI thread.
#pragma once

#include <gio/gio.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/result.h"

namespace mirvo {

// The failure that stands for work that threw instead of returning its result: `subject` is
// the caller's (a command's name, a file's path), the text says what was thrown.
Error unfinished_work(std::string subject, const std::exception_ptr& thrown);

namespace worker_detail {

// Runs `work` on GLib's worker pool, then `finish` from the main context that was the calling
// thread's thread-default one, unless `cancellable` (may be null) has been cancelled by then.
// Work that has not started when the call is cancelled is skipped. `work` is dropped on the
// worker once it has run; `finish` is dropped on the calling thread, whether it ran or not.
void run_task(std::function<void()> work, std::function<void()> finish, GCancellable* cancellable);

}  // namespace worker_detail

// Runs `work`, which returns a Result, on GLib's worker pool, and hands that result to `done`
// on the thread that made the call, from the main context that was its thread-default one
// then (that loop must keep turning). Work that throws hands `done` the failure
// unfinished_work(subject, ...), so every call ends with one result.
//
// A call whose `cancellable` is cancelled before `done` would run never runs `done`: an owner
// that cancels on its way out (on the same thread, so nothing races) is never touched
// afterwards. The result is freed on the calling thread either way.
template <typename Work, typename R = std::invoke_result_t<Work&>>
void run_on_worker(std::string subject, Work work,
                   std::type_identity_t<std::function<void(R)>> done,
                   GCancellable* cancellable = nullptr) {
  static_assert(std::is_constructible_v<R, Error>, "the work must return a Result");
  struct Shared {
    std::string subject;
    // Written by the worker, then read on the calling thread once the task has ended; GLib
    // hands the task over between the two.
    std::optional<R> outcome;
  };
  auto shared = std::make_shared<Shared>(Shared{std::move(subject), std::nullopt});
  worker_detail::run_task(
      [shared, work = std::move(work)]() mutable {
        try {
          shared->outcome.emplace(work());
        } catch (...) {
          shared->outcome.emplace(unfinished_work(shared->subject, std::current_exception()));
        }
      },
      [shared, done = std::move(done)] {
        // Work is skipped only once cancelled, which keeps `done` from running; should the
        // cancellable have been reset since, the call still gets its one result.
        R result = shared->outcome ? std::move(*shared->outcome)
                                   : R(unfinished_work(shared->subject, nullptr));
        shared->outcome.reset();
        done(std::move(result));
      },
      cancellable);
}

}  // namespace mirvo
