#include "export_command.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/worker.h"
#include "dialogs.h"
#include "storage/file_io.h"
#include "window_ops.h"

namespace mirvo {

namespace {

// What the worker needs, taken on the UI thread: the call's arguments outlive the call only
// as copies, and the dialog's owner is a weak reference to the window.
struct ExportJob {
  ExportJob(std::string name, std::string text, GtkWindow* window)
      : suggested_name(std::move(name)), contents(std::move(text)), owner(window) {}

  std::string suggested_name;
  std::string contents;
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
CommandAnswer export_on_worker(const ExportJob& job) {
  const SaveDialogOptions options{"Save File", "Mirvo sınıf dosyası", "*.sinif",
                                  job.suggested_name};
  return export_to(choose_save_path_blocking(options, job.owner), job.contents);
}

}  // namespace

CommandHandler export_class_file_handler(const WindowOps& ops) {
  return [&ops](const nlohmann::json& args, CommandReply reply) {
    auto job = std::make_shared<const ExportJob>(text_arg(args, "suggestedName"),
                                                 text_arg(args, "contents"), ops.window());
    // The answer comes on the UI thread, where the call was made.
    run_on_worker(
        "export_class_file", [job] { return export_on_worker(*job); }, std::move(reply));
  };
}

}  // namespace mirvo
