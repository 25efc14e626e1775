#include "class_file_opener.h"

#include <memory>
#include <utility>

#include "dialogs.h"
#include "file_io.h"
#include "sheet_file.h"

namespace mirvo {
namespace {

struct ReadJob {
  std::string path;
  bool list_file;
};

// Runs on a worker thread: a file on a slow stick, or a pipe, never holds up the window. A
// class list comes back already in base64, as the page takes it.
void read_on_worker(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  const auto* job = static_cast<const ReadJob*>(task_data);
  auto outcome = std::make_unique<Result<std::optional<std::string>>>(
      job->list_file ? read_file_up_to(job->path, kMaxSheetFileBytes)
                     : read_text_up_to(job->path, ClassFileOpener::kMaxClassFileBytes));
  if (job->list_file && outcome->ok() && outcome->value()) {
    const std::string& bytes = *outcome->value();
    GCharPtr text(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    *outcome = Result<std::optional<std::string>>::success(std::string(text.get()));
  }
  g_task_return_pointer(task, outcome.release(), destroy_owned<Result<std::optional<std::string>>>);
}

}  // namespace

ClassFileOpener::ClassFileOpener(GtkWindow* window, WebKitWebView* view,
                                 std::string_view product_name, std::string path)
    : product_name_(product_name),
      path_(path),
      list_file_(is_list_file_name(path)),
      cancellable_(g_cancellable_new()),
      bound_(window, view, [this] { g_cancellable_cancel(cancellable_.get()); }) {
  bound_.connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_autoptr(GTask) task = g_task_new(nullptr, cancellable_.get(), on_read, this);
  // The task ends with its own answer even when cancelled, so that the answer's owner is
  // always freed; on_read checks the cancellable before it touches the opener.
  g_task_set_check_cancellable(task, FALSE);
  g_task_set_task_data(task,
                       std::make_unique<ReadJob>(ReadJob{std::move(path), list_file_}).release(),
                       destroy_owned<ReadJob>);
  g_task_run_in_thread(task, read_on_worker);
}

ClassFileOpener::~ClassFileOpener() { g_cancellable_cancel(cancellable_.get()); }

std::string ClassFileOpener::unreadable_text(const Error& error) {
  GCharPtr shown(g_filename_display_name(error.subject.c_str()));
  return "Sınıf dosyası açılamadı:\n" + std::string(shown.get()) + "\n\n" + error.text;
}

std::string ClassFileOpener::unreadable_list_text(const Error& error) {
  GCharPtr shown(g_filename_display_name(error.subject.c_str()));
  return "Liste dosyası açılamadı:\n" + std::string(shown.get()) + "\n\n" + error.text;
}

void ClassFileOpener::on_read(GObject* /*source*/, GAsyncResult* result, gpointer self) {
  std::unique_ptr<ReadOutcome> outcome =
      adopt_owned<ReadOutcome>(g_task_propagate_pointer(G_TASK(result), nullptr));
  // Cancelled means the opener is gone (or going): `self` must not be touched.
  if (g_cancellable_is_cancelled(g_task_get_cancellable(G_TASK(result))) || !outcome) return;
  auto* opener = static_cast<ClassFileOpener*>(self);
  opener->outcome_.emplace(std::move(*outcome));
  opener->deliver_when_ready();
}

void ClassFileOpener::on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event,
                                      gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* opener = static_cast<ClassFileOpener*>(self);
  opener->page_loaded_ = true;
  opener->deliver_when_ready();
}

void ClassFileOpener::deliver_when_ready() {
  WebKitWebView* view = bound_.view();
  if (delivered_ || !outcome_ || !page_loaded_ || view == nullptr) return;
  delivered_ = true;
  bound_.disconnect(view);
  const ReadOutcome& outcome = *outcome_;
  if (list_file_) {
    deliver_list(view, outcome);
  } else if (!outcome.ok()) {
    show_message_box(bound_.window(), product_name_, unreadable_text(outcome.error()));
  } else if (!outcome.value()) {
    // Far too large for a class file: the page says so in its own words.
    webkit_web_view_call_async_javascript_function(view, "importClassText(null);", -1, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
  } else {
    // Read as the page reads a chosen file: UTF-8, with what is not replaced.
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "text", g_variant_new_string(outcome.value()->c_str()));
    g_autoptr(GVariant) arguments = g_variant_ref_sink(g_variant_builder_end(&args));
    webkit_web_view_call_async_javascript_function(view, "importClassText(text);", -1, arguments,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  outcome_.reset();
}

void ClassFileOpener::deliver_list(WebKitWebView* view, const ReadOutcome& outcome) {
  if (!outcome.ok() || !outcome.value()) {
    const Error error = outcome.ok() ? Error{path_, "Dosya 20 MB'tan büyük."} : outcome.error();
    show_message_box(bound_.window(), product_name_, unreadable_list_text(error));
    return;
  }
  GCharPtr base(g_path_get_basename(path_.c_str()));
  GCharPtr name(g_filename_display_name(base.get()));
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name.get()));
  g_variant_builder_add(&args, "{sv}", "data", g_variant_new_string(outcome.value()->c_str()));
  g_autoptr(GVariant) arguments = g_variant_ref_sink(g_variant_builder_end(&args));
  webkit_web_view_call_async_javascript_function(view, "openListFile(name, data);", -1, arguments,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace mirvo
