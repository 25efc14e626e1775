// run_on_worker: where the work and its answer run, what a throw becomes, and that a cancelled
// call never reaches its owner and still frees what it made on the calling thread.
#include "base/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mirvo {
namespace {

// Where something was dropped: the thread that dropped its last reference.
struct Drop {
  std::atomic<bool> dropped{false};
  std::thread::id thread;
};

// A token whose last copy, wherever it goes, tells `drop`.
std::shared_ptr<void> witness(const std::shared_ptr<Drop>& drop) {
  return {nullptr, [drop](void*) {
            drop->thread = std::this_thread::get_id();
            drop->dropped = true;
          }};
}

// Turns `context` (the calling thread's thread-default one) until `done` holds.
template <typename Done>
void turn_until(GMainContext* context, Done done) {
  while (!done()) g_main_context_iteration(context, TRUE);
}

// A context of the test's own, the thread-default one while the object lives.
class OwnContext {
 public:
  OwnContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~OwnContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  OwnContext(const OwnContext&) = delete;
  OwnContext& operator=(const OwnContext&) = delete;
  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

TEST(UnfinishedWork, NamesTheCallersSubjectAndWhatWasThrown) {
  struct Case {
    const char* label;
    std::exception_ptr thrown;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"an exception", std::make_exception_ptr(std::runtime_error("disk gone")),
       "the work did not complete: disk gone"},
      {"something else", std::make_exception_ptr(7), "the work did not complete"},
      {"nothing", nullptr, "the work did not complete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Error error = unfinished_work("read_class", c.thrown);
    EXPECT_EQ(error.subject, "read_class");
    EXPECT_EQ(error.text, c.text);
  }
}

// From a thread of its own with its own context, so that "the calling thread" cannot be
// mistaken for the process's main one.
TEST(RunOnWorker, WorksOnAWorkerAndAnswersOnTheCallingThread) {
  std::thread::id caller;
  std::thread::id worked_on;
  std::thread::id answered_on;
  std::optional<Result<std::string>> answer;
  std::thread([&] {
    OwnContext context;
    caller = std::this_thread::get_id();
    run_on_worker(
        "list_classes",
        [&] {
          worked_on = std::this_thread::get_id();
          return Result<std::string>::success("[]");
        },
        [&](Result<std::string> got) {
          answered_on = std::this_thread::get_id();
          answer.emplace(std::move(got));
        });
    turn_until(context.get(), [&] { return answer.has_value(); });
  }).join();
  ASSERT_TRUE(answer->ok()) << answer->error();
  EXPECT_EQ(answer->value(), "[]");
  EXPECT_NE(worked_on, caller);
  EXPECT_EQ(answered_on, caller);
}

TEST(RunOnWorker, WorkThatThrowsAnswersWithTheCallersSubject) {
  OwnContext context;
  std::optional<Result<int>> answer;
  run_on_worker(
      "/media/usb/3-A.sinif", []() -> Result<int> { throw std::length_error("too long"); },
      [&](Result<int> got) { answer.emplace(std::move(got)); });
  turn_until(context.get(), [&] { return answer.has_value(); });
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error().subject, "/media/usb/3-A.sinif");
  EXPECT_EQ(answer->error().text, "the work did not complete: too long");
}

// Cancelled while the work runs: the answer never comes, and what the work made is freed on
// the calling thread, not on the worker.
TEST(RunOnWorker, ACancelledCallNeverAnswersAndFreesItsResultOnTheCallingThread) {
  OwnContext context;
  g_autoptr(GCancellable) cancellable = g_cancellable_new();
  auto made = std::make_shared<Drop>();
  std::promise<void> started;
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  bool answered = false;
  run_on_worker(
      "read_class",
      [made, opened, &started] {
        started.set_value();
        opened.wait();
        return Result<std::shared_ptr<void>>::success(witness(made));
      },
      [&answered](const Result<std::shared_ptr<void>>&) { answered = true; }, cancellable);
  started.get_future().wait();
  g_cancellable_cancel(cancellable);
  gate.set_value();
  turn_until(context.get(), [&] { return made->dropped.load(); });
  EXPECT_FALSE(answered);
  EXPECT_EQ(made->thread, std::this_thread::get_id());
}

// Cancelled before it starts: the work is skipped, and the answer's owner is let go of on the
// calling thread without being called.
TEST(RunOnWorker, ACallCancelledBeforeItStartsSkipsTheWork) {
  OwnContext context;
  g_autoptr(GCancellable) cancellable = g_cancellable_new();
  g_cancellable_cancel(cancellable);
  auto owner = std::make_shared<Drop>();
  std::atomic<bool> worked{false};
  bool answered = false;
  {
    std::shared_ptr<void> token = witness(owner);
    run_on_worker(
        "read_class",
        [&worked] {
          worked = true;
          return Result<Nothing>::success({});
        },
        [token, &answered](const Result<Nothing>&) { answered = true; }, cancellable);
  }
  turn_until(context.get(), [&] { return owner->dropped.load(); });
  EXPECT_FALSE(worked);
  EXPECT_FALSE(answered);
  EXPECT_EQ(owner->thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace mirvo
