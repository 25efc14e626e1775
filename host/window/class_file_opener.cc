#include "class_file_opener.h"

#include <utility>

#include "dialogs.h"
#include "file_io.h"
#include "worker.h"

namespace mirvo {

ClassFileOpener::ClassFileOpener(GtkWindow* window, WebKitWebView* view,
                                 std::string_view product_name, std::string path)
    : product_name_(product_name),
      cancellable_(g_cancellable_new()),
      bound_(window, view, [this] { g_cancellable_cancel(cancellable_.get()); }) {
  bound_.connect(view, {{"load-changed", G_CALLBACK(on_load_changed)}}, this);
  // A file on a slow stick, or a pipe, never holds up the window. The read is cancelled when
  // the opener or the window goes, and its outcome then never reaches the opener.
  // The path names a failure too; copied first, since the work takes it over.
  std::string subject = path;
  run_on_worker(
      std::move(subject),
      [path = std::move(path)] { return read_file_up_to(path, kMaxClassFileBytes); },
      [this](ReadOutcome outcome) {
        outcome_.emplace(std::move(outcome));
        deliver_when_ready();
      },
      cancellable_.get());
}

ClassFileOpener::~ClassFileOpener() { g_cancellable_cancel(cancellable_.get()); }

std::string ClassFileOpener::unreadable_text(const Error& error) {
  g_autofree char* shown = g_filename_display_name(error.subject.c_str());
  return "Sınıf dosyası açılamadı:\n" + std::string(shown) + "\n\n" + error.text;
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
    // The page reads a chosen file as UTF-8 and replaces what is not; so does this.
    const std::string& bytes = *outcome.value();
    g_autofree char* text = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "text", g_variant_new_string(text));
    g_autoptr(GVariant) arguments = g_variant_ref_sink(g_variant_builder_end(&args));
    webkit_web_view_call_async_javascript_function(view, "importClassText(text);", -1, arguments,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  outcome_.reset();
}

}  // namespace mirvo
