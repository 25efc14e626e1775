#include "export_command.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/worker.h"
#include "dialogs.h"
#include "storage/file_io.h"

namespace mirvo {

CommandHandler export_class_file_handler(const WindowBound& window) {
  return [&window](const nlohmann::json& args, CommandReply reply) {
    const SaveDialogOptions options{"Save File", "Mirvo sınıf dosyası", "*.sinif",
                                    text_arg(args, "suggestedName")};
    // Shared, not copied: a class with photos can be megabytes, and the dialog's answer and
    // the worker each hold it in turn.
    auto contents = std::make_shared<const std::string>(text_arg(args, "contents"));
    // The dialog lives on the UI thread; only the write goes to the worker, and its answer
    // comes back here, where the call was made.
    choose_save_path(options, window.window(),
                     [contents, reply = std::move(reply)](std::optional<std::string> path) {
                       if (!path) {
                         reply(CommandAnswer::success(false));
                         return;
                       }
                       run_on_worker(
                           "export_class_file",
                           [contents, path = std::move(*path)]() -> CommandAnswer {
                             Result<Nothing> written = write_whole_file(path, *contents);
                             if (!written.ok()) return written.error();
                             return CommandAnswer::success(true);
                           },
                           reply);
                     });
  };
}

}  // namespace mirvo
