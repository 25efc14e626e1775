#include "class_file_opener.h"

#include <memory>
#include <utility>

#include "dialogs.h"
#include "file_io.h"

namespace mirvo {
namespace {

// Runs on a worker thread: a file on a slow stick, or a pipe, never holds up the window.
void read_on_worker(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  const auto* path = static_cast<const std::string*>(task_data);
  auto outcome = std::make_unique<Result<std::optional<std::string>>>(
      read_text_up_to(*path, ClassFileOpener::kMaxClassFileBytes));
  g_task_return_pointer(task, outcome.release(), destroy_owned<Result<std::optional<std::string>>>);
}

}  // namespace

ClassFileOpener::ClassFileOpener(GtkWindow* window, WebKitWebView* view,
                                 std::string_view product_name, std::string path)
    : product_name_(product_name),
      cancellable_(g_cancellable_new()),
      bound_(window, view, [this] { g_cancellable_cancel(cancellable_.get()); }) {
  bound_.connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_autoptr(GTask) task = g_task_new(nullptr, cancellable_.get(), on_read, this);
  // The task ends with its own answer even when cancelled, so that the answer's owner is
  // always freed; on_read checks the cancellable before it touches the opener.
  g_task_set_check_cancellable(task, FALSE);
  g_task_set_task_data(task, std::make_unique<std::string>(std::move(path)).release(),
                       destroy_owned<std::string>);
  g_task_run_in_thread(task, read_on_worker);
}

ClassFileOpener::~ClassFileOpener() { g_cancellable_cancel(cancellable_.get()); }

std::string ClassFileOpener::unreadable_text(const Error& error) {
  GCharPtr shown(g_filename_display_name(error.subject.c_str()));
  return "Sınıf dosyası açılamadı:\n" + std::string(shown.get()) + "\n\n" + error.text;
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
  if (!outcome.ok()) {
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

}  // namespace mirvo
