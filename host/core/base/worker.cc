#include "base/worker.h"

#include "base/gobject_ptr.h"

namespace mirvo {
namespace {

struct TaskParts {
  std::function<void()> work;
  std::function<void()> finish;
};

void work_on_worker(GTask* task, gpointer /*source*/, gpointer data, GCancellable* cancellable) {
  auto* parts = static_cast<TaskParts*>(data);
  {
    // Taken out, so that what the work holds goes here, once it has run.
    std::function<void()> work = std::exchange(parts->work, nullptr);
    if (!g_cancellable_is_cancelled(cancellable)) work();
  }
  g_task_return_boolean(task, TRUE);
}

// Runs on the calling thread, from its main context.
void finish_on_caller(GObject* /*source*/, GAsyncResult* result, gpointer /*data*/) {
  GTask* task = G_TASK(result);
  // Taken out, so that what `finish` holds goes here and not wherever the task's last
  // reference happens to be dropped (the worker may hold it a moment longer).
  std::function<void()> finish =
      std::exchange(static_cast<TaskParts*>(g_task_get_task_data(task))->finish, nullptr);
  (void)g_task_propagate_boolean(task, nullptr);
  // Cancelled means the owner is gone or going: nothing of it may be touched.
  if (!g_cancellable_is_cancelled(g_task_get_cancellable(task))) finish();
}

}  // namespace

Error unfinished_work(std::string subject, const std::exception_ptr& thrown) {
  std::string text = "the work did not complete";
  try {
    if (thrown) std::rethrow_exception(thrown);
  } catch (const std::exception& e) {
    text += ": ";
    text += e.what();
  } catch (...) {
    // Nothing more is known of what was thrown.
  }
  return Error{std::move(subject), std::move(text)};
}

namespace worker_detail {

void run_task(std::function<void()> work, std::function<void()> finish, GCancellable* cancellable) {
  g_autoptr(GTask) task = g_task_new(nullptr, cancellable, finish_on_caller, nullptr);
  // The task always ends with its own return, cancelled or not, so that finish_on_caller
  // always runs and frees what the call holds; it checks the cancellable itself.
  g_task_set_check_cancellable(task, FALSE);
  g_task_set_task_data(task, new TaskParts{std::move(work), std::move(finish)},
                       destroy_owned<TaskParts>);
  g_task_run_in_thread(task, work_on_worker);
}

}  // namespace worker_detail
}  // namespace mirvo
