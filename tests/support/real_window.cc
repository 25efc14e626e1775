#include "real_window.h"

#include <utility>

#include "main_loop.h"

namespace mirvo::test_support {

using Opened = Result<std::unique_ptr<MainWindow>>;

Opened create_real_window(const RealWindowOptions& options) {
  Opened created = MainWindow::create(nullptr, options.config);
  if (created.ok() && options.adjust_view) options.adjust_view(created.value()->view());
  return created;
}

bool wait_for_page_ready(WebKitWebView* view, int timeout_ms) {
  const auto start = Clock::now();
  return wait_until(
      [&] {
        // A question is asked only between loads: one asked during a load may be answered
        // by the document that is going away.
        if (webkit_web_view_is_loading(view)) return false;
        const int left = timeout_ms - static_cast<int>(ms_since(start));
        const ScriptResult r =
            run_script(view, "return window.mirvoPageReady === true;", left > 0 ? left : 1);
        return r.ok && r.value == true;
      },
      timeout_ms);
}

Opened open_real_window(const RealWindowOptions& options, int timeout_ms) {
  Opened created = create_real_window(options);
  if (!created.ok()) return created;
  if (!wait_for_page_ready(created.value()->view(), timeout_ms)) {
    return Error{"page", "the page did not become ready"};
  }
  return created;
}

}  // namespace mirvo::test_support
