/*
 * Turns spreadsheet bytes into a JSON grid by handing them to a separate reader program, and
 * passes CSV files on as base64 instead. Base64 text and opened files both end up as bytes whose
 * size and format are checked before a child is started. The child gets the bytes on standard
 * input and writes to a memory file, which is read back only after the child's run is over, then
 * checked again as a grid. Each call has its own child, memory file and main context, so calls on
 * different workers share only the process-wide SIGPIPE setting.
 */
#include "lists/sheet_file.h"

#include <gio/gio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>
#include <string>

#include "base/build_config.h"
#include "base/gobject_ptr.h"
#include "lists/sheet_format.h"
#include "lists/sheet_grid.h"
#include "storage/file_io.h"

namespace mirvo {
namespace {

using Outcome = Result<nlohmann::json>;

Outcome refused(std::string text) { return Error{"read_sheet", std::move(text)}; }

// Checks the alphabet only, not the length or where "=" stands. It is needed because
// g_base64_decode skips characters it does not know instead of failing.
bool is_base64(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
  });
}

// Closes its descriptor once, so it cannot be copied. A negative value, from a failed call, is
// held but never closed.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The child's ending, waited for on a main context of this thread's own, so that the timeout
// can fire while the worker waits.
struct Ending {
  bool done = false;
  bool timed_out = false;
};

// `output` stays the caller's: it is read here after the child's run but not closed.
Outcome run_reader(const SheetReader& reader, SheetFormat format, GBytes* input, int output) {
  g_autoptr(GSubprocessLauncher) launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  // The launcher closes the descriptor it takes, so it gets a duplicate. Both refer to the same
  // open file, which lets `output` see what the child wrote.
  const int child_output = dup(output);
  if (child_output < 0) return os_error("sheet reader output", errno);
  g_subprocess_launcher_take_stdout_fd(launcher, child_output);
  // Nothing of the host's environment or working folder reaches the reader.
  const char* const no_environment[] = {nullptr};
  g_subprocess_launcher_set_environ(launcher, const_cast<char**>(no_environment));
  g_subprocess_launcher_set_cwd(launcher, "/");

  GMainContext* context = g_main_context_new();
  // The asynchronous call below reports to the context that is the thread's default when it
  // starts, so this push must come first.
  g_main_context_push_thread_default(context);
  GError* spawn_error = nullptr;
  const std::string format_name(sheet_format_name(format));
  GSubprocess* child = g_subprocess_launcher_spawn(launcher, &spawn_error, reader.program.c_str(),
                                                   format_name.c_str(), nullptr);
  Ending ending;
  if (child != nullptr) {
    g_subprocess_communicate_async(
        child, input, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* end = static_cast<Ending*>(data);
          // The child's ending is read from its status below; an error here (a pipe closed
          // early, say) says nothing more.
          g_autoptr(GError) error = nullptr;
          g_subprocess_communicate_finish(G_SUBPROCESS(source), result, nullptr, nullptr, &error);
          end->done = true;
        },
        &ending);
    GSource* timer = g_timeout_source_new_seconds(static_cast<guint>(reader.timeout.count()));
    struct Timer {
      GSubprocess* child;
      Ending* ending;
    } timer_data{child, &ending};
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
          auto* t = static_cast<Timer*>(data);
          // Only the flag is set here. The loop goes on until the communicate callback sets
          // `done`.
          t->ending->timed_out = true;
          g_subprocess_force_exit(t->child);
          return G_SOURCE_REMOVE;
        },
        &timer_data, nullptr);
    g_source_attach(timer, context);
    while (!ending.done) g_main_context_iteration(context, TRUE);
    // The timer points at `timer_data` and `ending` on this stack, so it is detached before they
    // go out of scope. If it has already fired, this does nothing.
    g_source_destroy(timer);
    g_source_unref(timer);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  if (child == nullptr) {
    g_autoptr(GError) owned = spawn_error;
    return Error{reader.program, owned->message};
  }
  // Takes over the reference from the spawn, so every return below drops it.
  GObjectPtr<GSubprocess> owned_child(child);
  // Tested before the signal, since the forced exit is itself a kill and would otherwise be
  // reported as one.
  if (ending.timed_out) return refused("the sheet reader took too long and was stopped");
  if (g_subprocess_get_if_signaled(child)) {
    return refused("the sheet reader stopped on signal " +
                   std::to_string(g_subprocess_get_term_sig(child)));
  }
  // A write error on its input comes from a child that ended without reading it all; its
  // status says why.
  const int status = g_subprocess_get_exit_status(child);
  struct stat written {};
  if (fstat(output, &written) != 0) return os_error("sheet reader output", errno);
  const auto size = static_cast<size_t>(written.st_size);
  // Tested before the text is allocated, so the child's output cannot decide how much memory is
  // taken.
  if (size > kMaxGridJsonBytes) return refused("the sheet reader wrote too much");
  std::string text(size, '\0');
  // The duplicate shares its file offset with `output`, so the child's writes have moved it to the
  // end. pread names offset 0 and is not affected.
  if (size > 0 && pread(output, text.data(), size, 0) != static_cast<ssize_t>(size)) {
    return os_error("sheet reader output", errno);
  }
  // A zero status alone is not trusted: the text must still pass as a grid.
  if (status == 0) return checked_grid(text);
  if (status == 1) {
    // With status 1 the output is a message. Its first line is kept, up to 300 bytes; with no
    // newline, find gives npos and 300 wins. The cut can split a character, which
    // g_utf8_make_valid then replaces.
    text = text.substr(0, std::min<size_t>(text.find('\n'), 300));
    g_autofree char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    return refused(std::string("the file cannot be read: ") + valid);
  }
  return refused("the sheet reader failed with status " + std::to_string(status));
}

}  // namespace

bool is_list_file_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Searched in the last path component only, so "/lists.xls/today" has no extension.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  g_autofree char* ext =
      g_ascii_strdown(name.data() + dot + 1, static_cast<gssize>(name.size() - dot - 1));
  const std::string_view e = ext;
  return e == "xls" || e == "xlsx" || e == "ods" || e == "csv";
}

bool is_text_list_file_name(std::string_view path) {
  const size_t dot = path.rfind('.');
  // A "/" after the last dot means the dot belongs to a folder, as in "lists.csv/today".
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return false;
  return g_ascii_strcasecmp(std::string(path.substr(dot + 1)).c_str(), "csv") == 0;
}

std::string find_sheet_reader() {
  g_autofree char* self = g_file_read_link("/proc/self/exe", nullptr);
  if (self) {
    g_autofree char* folder = g_path_get_dirname(self);
    g_autofree char* beside = g_build_filename(folder, "mirvo-sheet-reader", nullptr);
    if (g_file_test(beside, G_FILE_TEST_IS_EXECUTABLE)) return beside;
  }
  // Returned without a test that it exists; a missing program shows up as a spawn error.
  return std::string(kBuildSheetReaderPath);
}

Outcome read_sheet_file(const SheetReader& reader, std::string_view name, std::string_view base64) {
  // Base64 takes 4 characters for every 3 bytes: a longer text is a larger file.
  if (base64.size() > (kMaxSheetFileBytes + 2) / 3 * 4) return refused("the file is too large");
  if (!is_base64(base64)) return refused("the file's data is not base64");
  const std::string encoded(base64);
  gsize length = 0;
  guchar* decoded = g_base64_decode(encoded.c_str(), &length);
  g_autoptr(GBytes) bytes = g_bytes_new_take(decoded, length);
  return read_sheet_bytes(reader, name, bytes);
}

Outcome read_sheet_bytes(const SheetReader& reader, std::string_view name, GBytes* bytes) {
  gsize length = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &length));
  // The exact limit. The base64 test rounds up to whole groups: 20971520 bytes need 6990507
  // groups, which can hold 20971521 bytes, one too many.
  if (length > kMaxSheetFileBytes) return refused("the file is too large");
  // The bytes decide the format; the name only settles a zip that looks like both ods and xlsx.
  const std::optional<SheetFormat> format =
      detect_sheet_format(std::string_view(data == nullptr ? "" : data, length), name);
  if (!format) return refused("the file is not a spreadsheet (xls, xlsx or ods)");

  // A child that ends before it has read its input would otherwise end the host with
  // SIGPIPE on the next write; the write fails with EPIPE instead.
  static std::once_flag ignore_broken_pipes;
  std::call_once(ignore_broken_pipes, [] { std::signal(SIGPIPE, SIG_IGN); });
  OwnedFd output(memfd_create("sheet-grid", MFD_CLOEXEC));
  if (output.get() < 0) return os_error("memfd_create", errno);
  return run_reader(reader, *format, bytes, output.get());
}

Outcome read_list_bytes(const SheetReader& reader, std::string_view name, std::string_view bytes) {
  // No child runs for a text list, and neither its size nor its format is checked here. Base64
  // carries bytes of any encoding through JSON unchanged.
  if (is_text_list_file_name(name)) {
    g_autofree char* text =
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    return Outcome::success(nlohmann::json{{"data", text}});
  }
  g_autoptr(GBytes) held = g_bytes_new(bytes.data(), bytes.size());
  return read_sheet_bytes(reader, name, held);
}

Result<std::string> opened_list_file(const SheetReader& reader, const std::string& path) {
  Result<std::optional<std::string>> read = read_file_up_to(path, kMaxSheetFileBytes);
  if (!read.ok()) return read.error();
  // An empty optional means the file is over the limit, which is an answer for the page and not a
  // failure.
  if (!read.value()) return Result<std::string>::success(R"({"tooLarge":true})");
  Outcome list = read_list_bytes(reader, path, *read.value());
  // What the reader refuses, the page says in its own words.
  return Result<std::string>::success(list.ok() ? list.value().dump() : "null");
}

}  // namespace mirvo
