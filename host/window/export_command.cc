#include "export_command.h"

#include <gio/gio.h>

#include <memory>
#include <optional>

#include "dialogs.h"
#include "file_io.h"
#include "gobject_ptr.h"
#include "window_ops.h"

namespace mirvo {

namespace {

struct ExportJob {
  ExportJob(std::string name, std::string text, CommandReply answer, GtkWindow* window)
      : suggested_name(std::move(name)),
        contents(std::move(text)),
        reply(std::move(answer)),
        owner(window) {}

  std::string suggested_name;
  std::string contents;
  CommandReply reply;
  DialogOwner owner;
};

// The export's answer: true once the file is written where the user chose, false when the
// dialog was cancelled.
CommandAnswer export_to(const std::optional<std::string>& path, std::string_view contents) {
  if (!path) return CommandAnswer::success(false);
  if (Result<Nothing> written = write_whole_file(*path, contents); !written.ok()) {
    return written.error();
  }
  return CommandAnswer::success(true);
}

// Runs on a worker thread: waits for the user's choice, then writes the file there.
void export_on_worker(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* job = static_cast<ExportJob*>(task_data);
  const SaveDialogOptions options{"Save File", "Mirvo sınıf dosyası", "*.sinif",
                                  job->suggested_name};
  CommandAnswer answer = export_to(choose_save_path_blocking(options, job->owner), job->contents);
  g_task_return_pointer(task, std::make_unique<CommandAnswer>(std::move(answer)).release(),
                        destroy_owned<CommandAnswer>);
}

// Runs on the UI thread, where the task was made, and answers the page.
void export_done(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<ExportJob*>(g_task_get_task_data(G_TASK(result)));
  std::unique_ptr<CommandAnswer> answer =
      adopt_owned<CommandAnswer>(g_task_propagate_pointer(G_TASK(result), nullptr));
  if (answer) {
    job->reply(std::move(*answer));
  } else {
    job->reply(Error{"export_class_file", "export did not complete"});
  }
}

void run_export(GtkWindow* owner, const nlohmann::json& args, CommandReply reply) {
  // The task outlives the call, so it takes copies of both texts.
  auto job = std::make_unique<ExportJob>(text_arg(args, "suggestedName"),
                                         text_arg(args, "contents"), std::move(reply), owner);
  g_autoptr(GTask) task = g_task_new(nullptr, nullptr, export_done, nullptr);
  g_task_set_task_data(task, job.release(), destroy_owned<ExportJob>);
  g_task_run_in_thread(task, export_on_worker);
}

}  // namespace

CommandHandler export_class_file_handler(const WindowOps& ops) {
  return [&ops](const nlohmann::json& args, CommandReply reply) {
    run_export(ops.window(), args, std::move(reply));
  };
}

}  // namespace mirvo
