#include "class_file_opener.h"

#include <utility>

#include "base/worker.h"
#include "dialogs.h"
#include "lists/sheet_file.h"
#include "storage/file_io.h"

namespace mirvo {
ClassFileOpener::ClassFileOpener(GtkWindow* window, WebKitWebView* view,
                                 std::string_view product_name, std::string path,
                                 SheetReader sheet_reader)
    : product_name_(product_name),
      path_(path),
      list_file_(is_list_file_name(path)),
      cancellable_(g_cancellable_new()),
      bound_(window, view, [this] { g_cancellable_cancel(cancellable_.get()); }) {
  bound_.connect(view, {{"load-changed", G_CALLBACK(on_load_changed)}}, this);
  // A file on a slow stick, or a pipe, never holds up the window. The read is cancelled when
  // the opener or the window goes, and its outcome then never reaches the opener. A class
  // file is read as the page reads a chosen file: UTF-8, with what is not replaced.
  run_on_worker(
      path_,
      [path = std::move(path), list = list_file_,
       reader = std::move(sheet_reader)]() -> ReadOutcome {
        if (!list) return read_text_up_to(path, kMaxClassFileBytes);
        Result<std::string> read = opened_list_file(reader, path);
        if (!read.ok()) return read.error();
        return ReadOutcome::success(std::move(read.value()));
      },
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

std::string ClassFileOpener::unreadable_list_text(const Error& error) {
  g_autofree char* shown = g_filename_display_name(error.subject.c_str());
  return "Liste dosyası açılamadı:\n" + std::string(shown) + "\n\n" + error.text;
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
  if (!outcome.ok()) {
    show_message_box(bound_.window(), product_name_, unreadable_list_text(outcome.error()));
    return;
  }
  g_autofree char* base = g_path_get_basename(path_.c_str());
  g_autofree char* name = g_filename_display_name(base);
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name));
  // The list goes as JSON text in a value, parsed by the page's own JSON.parse: never as script.
  g_variant_builder_add(&args, "{sv}", "list", g_variant_new_string(outcome.value()->c_str()));
  g_autoptr(GVariant) arguments = g_variant_ref_sink(g_variant_builder_end(&args));
  webkit_web_view_call_async_javascript_function(view, "openListFile(name, JSON.parse(list));", -1,
                                                 arguments, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

}  // namespace mirvo
