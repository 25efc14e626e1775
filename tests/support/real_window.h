// The one door to the real main window for the integration tests and the benchmarks: the
// window made as the program makes it, and one meaning of "the page is ready".
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "base/host_config.h"
#include "base/result.h"
#include "main_window.h"

namespace mirvo::test_support {

struct RealWindowOptions {
  HostConfig config = host_config();
  // Applied to the web view as soon as it exists, before the page is ready: a bench's own
  // settings, to compare with the window's.
  std::function<void(WebKitWebView*)> adjust_view;
};

// Creates the main window as the program does and returns at once, while the page loads:
// for what must happen before the page is ready (a class file handed over at start,
// start-up measured step by step).
Result<std::unique_ptr<MainWindow>> create_real_window(const RealWindowOptions& options = {});

// Waits until the page in `view` is ready: its start-up has run to its end, the state file's
// answer included, and it has said so (window.mirvoPageReady). The same page loaded again
// is ready again only once its new start-up has ended.
bool wait_for_page_ready(WebKitWebView* view, int timeout_ms = 20000);

// create_real_window, then wait_for_page_ready; an error when either fails.
Result<std::unique_ptr<MainWindow>> open_real_window(const RealWindowOptions& options = {},
                                                     int timeout_ms = 20000);

}  // namespace mirvo::test_support
